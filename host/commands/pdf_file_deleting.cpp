#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"
#include "host/commands/path_nul_check.h"
#include "host/commands/pdf_commands.h"

namespace palvix::commands {

Status delete_pdf_file(const std::string& path, const std::optional<FileIdentity>& expected) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  if (expected) {
    // A link is removed itself, but it was the file behind it that was loaded.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) return last_os_error();
      return changed_on_disk_error(path);
    }
    if (identity_of(status) != *expected) return changed_on_disk_error(path);
  }
  // unlink never removes a folder, so a folder yields the system's own error.
  if (::unlink(path.c_str()) != 0) return last_os_error();
  return ok_status();
}

}  // namespace palvix::commands

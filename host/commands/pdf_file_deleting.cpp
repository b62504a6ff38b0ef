#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"
#include "host/commands/path_nul_check.h"
#include "host/commands/pdf_commands.h"

namespace palvix::commands {

Status delete_pdf_file(const std::string& path, const std::optional<FileIdentity>& expected) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  // A link is removed itself, but it was the file behind it that was loaded.
  if (expected) {
    if (auto same = ensure_same_file(path, *expected, path); !same) return same.error();
  }
  // unlink never removes a folder, so a folder yields the system's own error.
  if (::unlink(path.c_str()) != 0) return last_os_error();
  return ok_status();
}

}  // namespace palvix::commands

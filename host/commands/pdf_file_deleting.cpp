#include <unistd.h>

#include "base/os_error.h"
#include "host/commands/path_nul_check.h"
#include "host/commands/pdf_commands.h"

namespace palvix::commands {

Status delete_pdf_file(const std::string& path) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  // unlink never removes a folder, so a folder yields the system's own error.
  if (::unlink(path.c_str()) != 0) return last_os_error();
  return ok_status();
}

}  // namespace palvix::commands

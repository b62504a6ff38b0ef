/*
 * Searches the whole std::string, including what follows the first NUL, and reports an error if
 * one is found.
 */
#include "host/commands/path_nul_check.h"

namespace palvix::commands {

Status ensure_no_nul_byte(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return Error{"file name contained an unexpected NUL byte"};
  }
  return ok_status();
}

}  // namespace palvix::commands

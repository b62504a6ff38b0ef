#pragma once

#include <string>

#include "base/result.h"

namespace palvix::commands {

// A C path ends at the first NUL, so such a path would silently name another file.
Status ensure_no_nul_byte(const std::string& path);

}  // namespace palvix::commands

#pragma once

#include <string_view>

namespace palvix {

// Writes one line to standard error and ends the process with status 101. No dialog, no window.
[[noreturn]] void fatal_error(std::string_view message);

}  // namespace palvix

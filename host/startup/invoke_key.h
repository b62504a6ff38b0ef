#pragma once

#include <string>

#include "base/result.h"

namespace palvix {

// 16 bytes from the OS random source, Z85-encoded: 20 characters. Never printed.
Result<std::string> draw_invoke_key();

}  // namespace palvix

#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

namespace palvix {

// `bytes` bytes from the system's random source as lower-case hex: names nobody can guess
// (session tokens, preview URLs, temporary files).
Result<std::string> random_hex_token(std::size_t bytes);

}  // namespace palvix

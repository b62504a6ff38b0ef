#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace palvix::updater {

// Standard base64 alphabet with padding required; the error names the first bad symbol.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace palvix::updater

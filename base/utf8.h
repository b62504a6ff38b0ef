#pragma once

#include <string>
#include <string_view>

namespace palvix {

bool is_valid_utf8(std::string_view bytes);

// Replaces each maximal invalid subsequence with U+FFFD, the usual lossy conversion.
std::string utf8_lossy(std::string_view bytes);

}  // namespace palvix

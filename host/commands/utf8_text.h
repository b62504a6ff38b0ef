#pragma once

#include <string>
#include <string_view>

namespace palvix::commands {

bool is_valid_utf8(std::string_view bytes);

// Replaces each maximal ill-formed subsequence with U+FFFD, so the result is always valid UTF-8.
std::string utf8_lossy(std::string_view bytes);

}  // namespace palvix::commands

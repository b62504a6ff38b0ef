#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palvix {

// Decodes "%XX" escapes into bytes. A '%' not followed by two hex digits makes the text
// malformed: percent_decode() then fails, percent_decode_lenient() keeps it as it is.
std::optional<std::string> percent_decode(std::string_view text);
std::string percent_decode_lenient(std::string_view text);

}  // namespace palvix

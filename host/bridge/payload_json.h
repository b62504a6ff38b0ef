#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace palvix::bridge {

// Nesting deeper than this is refused, so no later walk over the value can exhaust the stack.
inline constexpr std::size_t kPayloadDepthLimit = 128;

// Parses an argument payload. Every array whose elements are all integers 0..255 (the empty
// array included) becomes one binary node, so a large byte array never turns into a DOM of
// numbers; every other value is kept as it is.
Result<nlohmann::json> parse_payload_json(std::string_view text);

// The same value with every binary node turned back into an array of numbers.
nlohmann::json to_plain_json(const nlohmann::json& value);

}  // namespace palvix::bridge

#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace palvix {

// The wording of every "wrong JSON value" error, the page's argument errors and the updater's
// manifest and settings errors alike.

// What was found: "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);
std::string describe_json_value(const nlohmann::ordered_json& value);

// "invalid type: <found>, expected <expected>"
std::string invalid_type_text(const nlohmann::json& found, std::string_view expected);
std::string invalid_type_text(const nlohmann::ordered_json& found, std::string_view expected);
// "invalid value: <found>, expected <expected>"
std::string invalid_value_text(const nlohmann::json& found, std::string_view expected);

// Shortest round-trip text of a double: "1.5", "100.0", "1e300", "0.0001", "1.2345e-7".
std::string format_float(double value);

// A string quoted and escaped: "\"a\\\"b\"" for a"b; control characters as \u{1b}.
std::string quote_string(std::string_view utf8);

}  // namespace palvix

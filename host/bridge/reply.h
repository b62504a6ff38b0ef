#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace palvix::bridge {

// The one answer to a request: success or failure, with a body the page reads by its kind.
struct Reply {
  enum class Body {
    Json,   // `text` is JSON text
    Text,   // `text` is plain text
    Bytes,  // `bytes` is the value as raw bytes
  };

  bool ok = true;
  Body body = Body::Json;
  std::string text;
  std::vector<std::uint8_t> bytes;

  static Reply json(const nlohmann::ordered_json& value);
  static Reply json_text(std::string text);
  static Reply raw(std::vector<std::uint8_t> bytes);
  // Every error value of this application is a JSON string.
  static Reply failure(std::string_view message);
};

// JSON text of `value`; invalid UTF-8 inside strings becomes U+FFFD instead of failing.
std::string dump_json(const nlohmann::ordered_json& value);
std::string dump_json(const nlohmann::json& value);

}  // namespace palvix::bridge

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace palvix::bridge {

// A request's payload as the transport received it, before any argument is decoded.
struct RequestBody {
  enum class Kind {
    Json,        // `bytes` is JSON text
    Raw,         // `bytes` is the payload itself
    Mixed,       // `bytes` is `json_length` bytes of JSON text, then the attachment area
    ParsedJson,  // `parsed` holds the value (the message transport parses it with the message)
  };

  Kind kind = Kind::Json;
  std::vector<std::uint8_t> bytes;
  std::size_t json_length = 0;
  nlohmann::json parsed;
};

}  // namespace palvix::bridge

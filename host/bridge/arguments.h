#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "host/bridge/request_body.h"

namespace palvix::bridge {

// Prefix of the string a page-side channel turns into when it is sent as an argument.
inline constexpr std::string_view kChannelArgumentPrefix = "__CHANNEL__:";
// Prefix of a byte array that travels in the attachment area of a mixed request.
inline constexpr std::string_view kAttachmentReferencePrefix = "__BYTES__:";

// The named arguments of one command. Every failure carries the page's rejection text:
// "invalid args `<key>` for command `<command>`: <description>".
class Arguments {
 public:
  // Parses the payload; a body that is not valid JSON fails with the reader's description.
  static Result<Arguments> decode(std::string command_name, RequestBody body);

  const std::string& command_name() const { return command_; }
  bool is_raw() const { return raw_; }
  // The payload of a raw-bytes request.
  std::span<const std::uint8_t> raw() const;

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::uint64_t> u64(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
  // An array of numbers 0..255, or in a mixed request an attachment reference. The view stays
  // valid as long as these arguments live.
  Result<std::span<const std::uint8_t>> bytes(std::string_view key);
  // Any JSON value; byte arrays come back as arrays of numbers.
  Result<nlohmann::json> value(std::string_view key) const;
  // Missing or null gives nullopt.
  Result<std::optional<nlohmann::json>> optional_value(std::string_view key) const;
  // The callback id of a "__CHANNEL__:<id>" argument.
  Result<std::uint32_t> channel_id(std::string_view key) const;

 private:
  Arguments() = default;

  Error failure(std::string_view key, std::string_view description) const;
  // The value under `key`, or the raw-payload / missing-key failure.
  Result<const nlohmann::json*> required(std::string_view key) const;
  // Like required(), but nullptr when the key is missing or its value is null.
  Result<const nlohmann::json*> optional(std::string_view key) const;
  const nlohmann::json* lookup(std::string_view key) const;
  Error raw_payload_failure(std::string_view key) const;
  Result<std::uint64_t> unsigned_value(std::string_view key, const nlohmann::json& value,
                                       std::uint64_t max, std::string_view expected) const;
  std::span<const std::uint8_t> attachment() const;

  std::string command_;
  bool raw_ = false;
  bool mixed_ = false;
  nlohmann::json payload_;
  std::vector<std::uint8_t> body_;
  std::size_t attachment_offset_ = 0;
};

}  // namespace palvix::bridge

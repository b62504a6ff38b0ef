/*
 * Turns the body of one request into named, typed values that command handlers read by key.
 * decode() settles the form of the body once: raw bytes, a ready JSON tree, or JSON text with or
 * without attached bytes behind it. The typed readers then go through required() or optional(),
 * which refuse raw bodies and look up the key, and report a wrong JSON type as an error. bytes()
 * also changes the state: it replaces an array of numbers in the payload with a binary buffer and
 * returns a view of that.
 */
#include "host/bridge/arguments.h"

#include <charconv>
#include <limits>
#include <utility>

#include "base/json_value_description.h"
#include "host/bridge/payload_json.h"

namespace palvix::bridge {

namespace {

using nlohmann::json;

bool is_byte(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= 255;
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    return number >= 0 && number <= 255;
  }
  return false;
}

// Why `element` is no u8, in the reader's words.
std::string byte_element_failure(const json& element) {
  // A whole number such as 300 has the right type but a bad value; 1.5 or "a" has the wrong type,
  // and the text says so.
  if (element.is_number_integer() || element.is_number_unsigned()) {
    return invalid_value_text(element, "u8");
  }
  return invalid_type_text(element, "u8");
}

// Accepts digits only, and the whole text must be used up: "12x", "-1", " 5", an empty text and a
// number beyond 64 bits all give nullopt.
std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<Arguments> Arguments::decode(std::string command_name, RequestBody body) {
  Arguments arguments;
  arguments.command_ = std::move(command_name);
  switch (body.kind) {
    case RequestBody::Kind::Raw:
      // payload_ stays null here, so the lookups must test raw_ first; otherwise they would report
      // a missing key instead of a bytes payload.
      arguments.raw_ = true;
      arguments.body_ = std::move(body.bytes);
      return arguments;
    case RequestBody::Kind::ParsedJson:
      arguments.payload_ = std::move(body.parsed);
      return arguments;
    case RequestBody::Kind::Json:
    case RequestBody::Kind::Mixed:
      break;
  }
  // A mixed body is JSON text followed directly by the attachment; a plain one is JSON to its end.
  std::size_t json_length =
      body.kind == RequestBody::Kind::Mixed ? body.json_length : body.bytes.size();
  // A stated length beyond the body is cut to the body's size, which keeps the text view in bounds
  // and leaves an empty attachment.
  if (json_length > body.bytes.size()) json_length = body.bytes.size();
  std::string_view text(reinterpret_cast<const char*>(body.bytes.data()), json_length);
  auto parsed = parse_payload_json(text);
  if (!parsed) return Error{"invalid JSON payload: " + parsed.error().message};
  arguments.payload_ = std::move(parsed).value();
  if (body.kind == RequestBody::Kind::Mixed) {
    arguments.mixed_ = true;
    // With 120 body bytes and a JSON length of 100, the attachment is the last 20 bytes. The whole
    // body is kept, so references into the attachment need no copy.
    arguments.attachment_offset_ = json_length;
    arguments.body_ = std::move(body.bytes);
  }
  return arguments;
}

std::span<const std::uint8_t> Arguments::raw() const {
  // body_ also holds the bytes of a mixed request, JSON text included, so the flag decides and not
  // whether the buffer is empty.
  if (!raw_) return {};
  return body_;
}

std::span<const std::uint8_t> Arguments::attachment() const {
  // decode() keeps the offset within the body, as subspan requires.
  return std::span<const std::uint8_t>(body_).subspan(attachment_offset_);
}

Error Arguments::failure(std::string_view key, std::string_view description) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(description);
  return Error{std::move(text)};
}

// A key that is present with the value null counts as found here; the typed readers then refuse it
// as a wrong type, not as missing.
Result<const json*> Arguments::required(std::string_view key) const {
  if (raw_) return raw_payload_failure(key);
  const json* value = lookup(key);
  if (value == nullptr) {
    return failure(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return value;
}

// There are two levels to test: the Result fails only for a raw body, while a successful Result
// may still hold nullptr for an absent value.
Result<const json*> Arguments::optional(std::string_view key) const {
  if (raw_) return raw_payload_failure(key);
  const json* value = lookup(key);
  if (value != nullptr && value->is_null()) value = nullptr;
  return value;
}

const json* Arguments::lookup(std::string_view key) const {
  // A payload that is an array, a number or null has no keys, so a required argument is reported
  // as missing.
  if (!payload_.is_object()) return nullptr;
  auto found = payload_.find(key);
  return found == payload_.end() ? nullptr : &*found;
}

Error Arguments::raw_payload_failure(std::string_view key) const {
  return failure(key, "command " + command_ + " expected a value for key " + std::string(key) +
                          " but the IPC call used a bytes payload");
}

// Chooses between two failure texts: for a u32, 4294967296 and -1 are invalid values, while 1.5 or
// "7" is an invalid type because neither is stored as an integer.
Result<std::uint64_t> Arguments::unsigned_value(std::string_view key, const json& value,
                                                std::uint64_t max,
                                                std::string_view expected) const {
  if (value.is_number_unsigned() || value.is_number_integer()) {
    bool negative = value.is_number_integer() && value.get<std::int64_t>() < 0;
    if (!negative && value.get<std::uint64_t>() <= max) return value.get<std::uint64_t>();
    return failure(key, invalid_value_text(value, expected));
  }
  return failure(key, invalid_type_text(value, expected));
}

Result<std::string> Arguments::string(std::string_view key) const {
  auto value = required(key);
  if (!value) return value.error();
  if (!(*value)->is_string()) return failure(key, invalid_type_text(**value, "a string"));
  return (*value)->get<std::string>();
}

Result<std::optional<std::string>> Arguments::optional_string(std::string_view key) const {
  auto value = optional(key);
  if (!value) return value.error();
  // Only a missing or null value is empty; a value of another type still fails below instead of
  // being treated as absent.
  if (*value == nullptr) return std::optional<std::string>();
  if (!(*value)->is_string()) return failure(key, invalid_type_text(**value, "a string"));
  return std::optional<std::string>((*value)->get<std::string>());
}

Result<bool> Arguments::boolean(std::string_view key) const {
  auto value = required(key);
  if (!value) return value.error();
  // No conversion takes place: 0, 1 and "true" are refused.
  if (!(*value)->is_boolean()) return failure(key, invalid_type_text(**value, "a boolean"));
  return (*value)->get<bool>();
}

Result<std::optional<bool>> Arguments::optional_boolean(std::string_view key) const {
  auto value = optional(key);
  if (!value) return value.error();
  if (*value == nullptr) return std::optional<bool>();
  if (!(*value)->is_boolean()) return failure(key, invalid_type_text(**value, "a boolean"));
  return std::optional<bool>((*value)->get<bool>());
}

Result<std::uint32_t> Arguments::u32(std::string_view key) const {
  auto value = required(key);
  if (!value) return value.error();
  auto number = unsigned_value(key, **value, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!number) return number.error();
  // The cast loses nothing, because the limit passed above is the largest u32.
  return static_cast<std::uint32_t>(*number);
}

Result<std::uint64_t> Arguments::u64(std::string_view key) const {
  auto value = required(key);
  if (!value) return value.error();
  return unsigned_value(key, **value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Result<std::optional<std::uint64_t>> Arguments::optional_u64(std::string_view key) const {
  auto value = optional(key);
  if (!value) return value.error();
  // Absent becomes nullopt, which lets the caller tell it from a given 0.
  if (*value == nullptr) return std::optional<std::uint64_t>();
  auto number = unsigned_value(key, **value, std::numeric_limits<std::uint64_t>::max(), "u64");
  if (!number) return number.error();
  return std::optional<std::uint64_t>(*number);
}

Result<std::span<const std::uint8_t>> Arguments::bytes(std::string_view key) {
  auto found = required(key);
  if (!found) return found.error();
  // This method is not const because it may rewrite the value inside payload_; the const comes
  // only from the shared lookup.
  json& value = const_cast<json&>(**found);

  // Also the path of a second call for the same key: the array was converted by the first call,
  // and returning the same buffer keeps earlier views valid.
  if (value.is_binary()) return std::span<const std::uint8_t>(value.get_binary());

  if (value.is_array()) {
    // The whole array is checked before anything is replaced, so a failure leaves the payload as
    // it was.
    for (const json& element : value) {
      if (!is_byte(element)) return failure(key, byte_element_failure(element));
    }
    // Every element is a byte: keep them as one buffer from now on.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (const json& element : value) bytes.push_back(element.get<std::uint8_t>());
    value = json::binary(std::move(bytes));
    return std::span<const std::uint8_t>(value.get_binary());
  }

  // References count only in a mixed request. Elsewhere, the same string falls through to the type
  // failure at the end, as does a string without the prefix.
  if (mixed_ && value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (std::string_view(text).starts_with(kAttachmentReferencePrefix)) {
      std::string_view range = std::string_view(text).substr(kAttachmentReferencePrefix.size());
      // Splits at the first colon: "4:16" gives offset 4 and length 16. Without a colon the length
      // is missing, and in "4:16:2" the length "16:2" does not parse; both are malformed.
      std::size_t colon = range.find(':');
      auto offset = parse_decimal(range.substr(0, colon));
      auto length =
          colon == std::string_view::npos ? std::nullopt : parse_decimal(range.substr(colon + 1));
      std::span<const std::uint8_t> area = attachment();
      if (!offset || !length) {
        return failure(key, "malformed attachment reference `" + text + "`");
      }
      // Compares by subtraction because offset plus length could wrap around; the first test keeps
      // the subtraction from going below zero. In an attachment of 20 bytes, 4:16 just fits, 4:17
      // fails, and 20:0 is a valid empty range.
      if (*offset > area.size() || *length > area.size() - *offset) {
        return failure(key, "attachment reference `" + text + "` lies outside the attachment of " +
                                std::to_string(area.size()) + " bytes");
      }
      return area.subspan(*offset, *length);
    }
  }

  return failure(key, invalid_type_text(value, "a sequence"));
}

Result<json> Arguments::value(std::string_view key) const {
  auto value = required(key);
  if (!value) return value.error();
  // bytes() may already have turned an array under this key into a binary value, which has no
  // plain JSON form.
  return to_plain_json(**value);
}

Result<std::optional<json>> Arguments::optional_value(std::string_view key) const {
  auto value = optional(key);
  if (!value) return value.error();
  if (*value == nullptr) return std::optional<json>();
  return std::optional<json>(to_plain_json(**value));
}

Result<std::uint32_t> Arguments::channel_id(std::string_view key) const {
  auto value = required(key);
  if (!value) return value.error();
  if (!(*value)->is_string()) return failure(key, invalid_type_text(**value, "a string"));
  const auto& text = (*value)->get_ref<const std::string&>();
  // "__CHANNEL__:7" gives 7. A missing prefix, an empty or non-decimal id and an id above the u32
  // range all end in the same failure below.
  if (std::string_view(text).starts_with(kChannelArgumentPrefix)) {
    auto id = parse_decimal(std::string_view(text).substr(kChannelArgumentPrefix.size()));
    if (id && *id <= std::numeric_limits<std::uint32_t>::max()) {
      return static_cast<std::uint32_t>(*id);
    }
  }
  return failure(key, "invalid channel value `" + text + "`, expected a string in the `" +
                          std::string(kChannelArgumentPrefix) + "ID` format");
}

}  // namespace palvix::bridge

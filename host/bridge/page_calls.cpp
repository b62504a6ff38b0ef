/*
 * Builds the JavaScript source for calls into the page's bridge object. The functions only
 * assemble text; running it is left to the caller.
 */
#include "host/bridge/page_calls.h"

#include <sodium.h>

namespace palvix::bridge {

namespace {
constexpr std::string_view kInternals = "window.__PALVIX_INTERNALS__.";
}

std::string run_callback_script(std::uint32_t callback_id, std::string_view js_value) {
  std::string script(kInternals);
  script.append("runCallback(").append(std::to_string(callback_id)).append(", ");
  // The value is inserted verbatim, so the caller must pass a complete expression with any strings
  // already quoted.
  script.append(js_value).append(")");
  return script;
}

std::string fetch_channel_data_script(std::uint32_t channel_id, std::uint64_t index,
                                      std::uint32_t data_id) {
  std::string script(kInternals);
  script.append("fetchChannelData(").append(std::to_string(channel_id)).append(", ");
  script.append(std::to_string(index)).append(", ").append(std::to_string(data_id)).append(")");
  return script;
}

std::string bytes_from_base64_expression(std::span<const std::uint8_t> bytes) {
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  // The encoded length includes the terminating NUL: three bytes need four characters plus one,
  // and empty input still needs one.
  std::string base64(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(base64.data(), base64.size(), bytes.data(), bytes.size(), variant);
  base64.resize(base64.size() - 1);  // the encoder's terminating NUL
  std::string expression(kInternals);
  // The standard base64 alphabet has no quotes or backslashes, so the literal needs no escaping.
  expression.append("bytesFromBase64(\"").append(base64).append("\")");
  return expression;
}

}  // namespace palvix::bridge

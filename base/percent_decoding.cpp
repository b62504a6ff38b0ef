/*
 * Decodes percent escapes in one pass through a shared decode(), whose `lenient` flag decides
 * whether a malformed escape fails the whole text or stays in it.
 */
#include "base/percent_decoding.h"

namespace palvix {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decode(std::string_view text, bool lenient) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes.push_back(text[i]);
      continue;
    }
    // `i + 2` must be a valid index, so "%4" at the end counts as malformed instead of reading
    // past the text.
    const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      if (!lenient) return std::nullopt;
      bytes.push_back('%');
      continue;
    }
    bytes.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  return decode(text, false);
}

// Dereferencing is sound because decode() returns nullopt only when not lenient.
std::string percent_decode_lenient(std::string_view text) {
  return *decode(text, true);
}

}  // namespace palvix

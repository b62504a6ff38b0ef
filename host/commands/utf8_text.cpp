/*
 * Checks and repairs UTF-8 by walking the bytes one sequence at a time. Both public functions use
 * the same scanner, which gives the length of a good sequence or the number of bytes to skip. The
 * check stops at the first bad sequence, while the repair replaces it and goes on.
 */
#include "host/commands/utf8_text.h"

#include <cstddef>

namespace palvix::commands {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0; `consumed` gets the length of the
// maximal prefix that could still have started a well-formed sequence (at least 1).
std::size_t well_formed_length(std::string_view bytes, std::size_t at, std::size_t& consumed) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  consumed = 1;
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  // C0 and C1 could start only overlong forms, and F5 and up lie past U+10FFFF; they end in the
  // last branch, as do stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // overlong
    if (lead == 0xED) second_high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // overlong
    if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return 0;
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    const unsigned char next = byte(at + i);
    // For E2 82 41, the 82 passes and consumed becomes 2, then 41 fails: the caller replaces two
    // bytes with one mark and reads 41 afresh as "A".
    if (next < low || next > high) return 0;
    consumed = i + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = well_formed_length(bytes, at, consumed);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  // Only a starting size: one bad byte grows to the three of the replacement.
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = well_formed_length(bytes, at, consumed);
    if (length == 0) {
      text.append(kReplacement);
      at += consumed;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

}  // namespace palvix::commands

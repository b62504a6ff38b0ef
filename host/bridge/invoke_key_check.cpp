/*
 * Checks the form of invoke keys, compares them and derives a short tag for diagnostics.
 */
#include "host/bridge/invoke_key_check.h"

#include <sodium.h>

#include <array>

namespace palvix::bridge {

namespace {
constexpr std::size_t kInvokeKeyLength = 20;
constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}  // namespace

bool is_well_formed_invoke_key(std::string_view key) {
  if (key.size() != kInvokeKeyLength) return false;
  for (char c : key) {
    if (kZ85Alphabet.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool invoke_keys_match(std::string_view expected, std::string_view received) {
  // sodium_memcmp needs equal lengths, so a length difference returns early; only the comparison
  // of contents takes constant time.
  if (expected.size() != received.size()) return false;
  return sodium_memcmp(expected.data(), received.data(), expected.size()) == 0;
}

std::string invoke_key_fingerprint(std::string_view key) {
  // Calling sodium_init again is harmless: it returns 1 when already initialized and is negative
  // only on failure.
  if (sodium_init() < 0) return "unavailable";
  std::array<unsigned char, crypto_generichash_BYTES_MIN> hash{};
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(key.data()),
                     key.size(), nullptr, 0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  // Four hash bytes give eight hex digits, high half first: 0x3f becomes `3f`.
  for (std::size_t i = 0; i < 4; ++i) {
    tag.push_back(kHex[hash[i] >> 4]);
    tag.push_back(kHex[hash[i] & 0xf]);
  }
  return tag;
}

}  // namespace palvix::bridge

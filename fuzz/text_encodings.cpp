// The text helpers that see outside bytes: UTF-8 checking and the lossy conversion (file names,
// request paths), and Z85 (the invoke key's form; its input is drawn by the host, but the
// encoder must hold for any bytes).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "base/z85.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// JSON's strict UTF-8 reading, as a second opinion.
bool json_accepts_utf8(std::string_view text) {
  try {
    (void)nlohmann::json(std::string(text)).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

std::vector<std::uint8_t> z85_decode(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 5 <= text.size(); i += 5) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) value = value * 85 + kZ85Alphabet.find(text[i + k]);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((value >> shift) & 0xFF);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const bool valid = palvix::is_valid_utf8(text);
  FUZZ_CHECK(valid == json_accepts_utf8(text));
  const std::string lossy = palvix::utf8_lossy(text);
  FUZZ_CHECK(palvix::is_valid_utf8(lossy));
  FUZZ_CHECK(valid == (lossy == text));
  FUZZ_CHECK(palvix::utf8_lossy(lossy) == lossy);

  const std::optional<std::string> z85 = palvix::z85_encode(std::span(data, size));
  FUZZ_CHECK(z85.has_value() == (size % 4 == 0));
  if (z85) {
    FUZZ_CHECK(z85->size() == size / 4 * 5);
    FUZZ_CHECK(z85->find_first_not_of(kZ85Alphabet) == std::string::npos);
    FUZZ_CHECK(z85_decode(*z85) == std::vector<std::uint8_t>(data, data + size));
  }
  return 0;
}

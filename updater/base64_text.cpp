#include "updater/base64_text.h"

#include <sodium.h>

#include <string>

namespace palvix::updater {
namespace {

bool is_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Name the first offending symbol the way a reader of the text would look for it.
  std::size_t symbols = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_alphabet(c)) {
      ++symbols;
      continue;
    }
    if (c == '=' && i >= text.size() - 2 && text.size() % 4 == 0 &&
        text.find_first_not_of('=', i) == std::string_view::npos) {
      break;
    }
    return Error{"Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
                 std::to_string(i) + "."};
  }
  if (text.size() % 4 != 0) return Error{"Invalid padding"};
  if (symbols % 4 == 1) return Error{"Invalid input length."};
  // libsodium's output pointer must not be null, which an empty vector's may be.
  if (text.empty()) return std::vector<std::uint8_t>();

  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    // Left-over bits that are not zero.
    return Error{"Invalid last symbol " +
                 std::to_string(static_cast<unsigned char>(text[symbols - 1])) + ", offset " +
                 std::to_string(symbols - 1) + "."};
  }
  out.resize(length);
  return out;
}

}  // namespace palvix::updater

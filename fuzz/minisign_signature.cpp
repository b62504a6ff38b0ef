// Minisign public keys and signatures as an update carries them: the configured key and the
// manifest's signature, each the base64 of the minisign file, checked against the package.
//   <public key file>\0<signature file>\0<signed data>
// Both files are base64-encoded here, as the updater receives them; an input that starts with
// "=" hands its first two parts over unencoded, to reach the outer decoding too.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "updater/minisign_verifier.h"

namespace {

using namespace palvix;

std::string base64(std::string_view text) {
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string out(sodium_base64_encoded_len(text.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), variant);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string_view take_part(std::string_view& input) {
  const std::size_t end = input.find('\0');
  std::string_view part = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool encoded = input.starts_with('=');
  if (encoded) input.remove_prefix(1);
  const std::string_view key_file = take_part(input);
  const std::string_view signature_file = take_part(input);
  const std::span<const std::uint8_t> signed_data(
      reinterpret_cast<const std::uint8_t*>(input.data()), input.size());

  const std::string key = encoded ? std::string(key_file) : base64(key_file);
  const std::string signature = encoded ? std::string(signature_file) : base64(signature_file);
  if (!updater::verify_minisign(signed_data, key, signature)) return 0;

  // Whatever was accepted, the same signature must not cover other data.
  std::vector<std::uint8_t> other(signed_data.begin(), signed_data.end());
  other.push_back('x');
  FUZZ_CHECK(!updater::verify_minisign(other, key, signature));
  return 0;
}

/*
 * Checks a minisign signature over a block of data and returns the signed comment that comes with
 * it. Key and signature each arrive as base64 of a whole text file, whose lines hold base64 again;
 * both layers are decoded and checked for exact size before any bytes are copied. The key ids are
 * compared next, then the signature over the data, and last the global signature over the
 * signature and its comment. The comment is handed out only after all of these pass.
 */
#include "updater/minisign_verifier.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "updater/base64_text.h"

namespace palvix::updater {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
// Two algorithm letters, the key id and the key itself: 2 + 8 + 32 bytes. The signature line has
// the same layout with 64 bytes at the end.
constexpr std::size_t kPublicKeyBytes = 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;  // 42
constexpr std::size_t kSignatureBytes = 2 + kKeyIdBytes + crypto_sign_BYTES;           // 74

struct PublicKey {
  std::array<std::uint8_t, kKeyIdBytes> key_id;
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key;
};

// The parsed fields are unproven until verified_trusted_comment has checked both signatures.
struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, kKeyIdBytes> key_id;
  std::array<std::uint8_t, crypto_sign_BYTES> signature;
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature;
};

// The lines are views into text, which must outlive them. "a\r\nb\n" gives "a" and "b": a final
// line break adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Must come before the removal below, since npos + 1 wraps to 0 and the loop would never end.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

Error undecodable(std::string_view base64) {
  return Error{"The signature " + std::string(base64) +
               " could not be decoded, please check if it is a valid base64 string. The "
               "signature must be the contents of the `.sig` file produced by the release "
               "packaging tool, given as a string."};
}

bool is_valid_utf8(std::string_view text) {
  // The smallest code point that needs this many continuation bytes, indexed by extra.
  static const std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    // ASCII bytes stand alone and need no further checks.
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xe0) == 0xc0) {
      extra = 1;
      cp = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      extra = 2;
      cp = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      return false;
    }
    // The lead byte and its continuation bytes must all fit in what is left. Since i is below the
    // size, the subtraction cannot wrap.
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 =
      // 0xE9. C0 80 gives 0, which is below 0x80 and refused as overlong.
      cp = (cp << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if (cp < kSmallest[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

// The outer layer: base64 of the whole file, which must be UTF-8 text.
Result<std::string> decode_file_text(std::string_view base64) {
  auto bytes = decode_base64(base64);
  // A base64 error is passed on as it is; undecodable covers bytes that decode but are not UTF-8
  // text.
  if (!bytes) return bytes.error();
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return undecodable(base64);
  return text;
}

Result<std::vector<std::uint8_t>> decode_line(std::string_view line, std::size_t expected) {
  auto bytes = decode_base64(trim(line));
  // The exact size is what keeps the fixed offsets and memcpy calls of both parsers within bounds.
  if (!bytes || bytes->size() != expected) return Error{kInvalidEncodingMessage};
  return std::move(*bytes);
}

Result<PublicKey> parse_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  // The first line is a comment that is neither checked nor kept; the key is on the second, and
  // later lines are ignored.
  if (lines.size() < 2) return Error{kInvalidEncodingMessage};
  auto bytes = decode_line(lines[1], kPublicKeyBytes);
  if (!bytes) return bytes.error();
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return Error{kUnsupportedAlgorithmMessage};
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, kKeyIdBytes);
  std::memcpy(key.key.data(), bytes->data() + 2 + kKeyIdBytes, key.key.size());
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  static constexpr std::string_view kUntrusted = "untrusted comment: ";
  static constexpr std::string_view kTrusted = "trusted comment: ";
  const auto lines = split_lines(text);
  // Four lines are needed, in this order: untrusted comment, signature, trusted comment, global
  // signature. Further lines are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return Error{kInvalidEncodingMessage};
  }
  auto bytes = decode_line(lines[1], kSignatureBytes);
  if (!bytes) return bytes.error();
  auto global = decode_line(lines[3], crypto_sign_BYTES);
  if (!global) return global.error();

  Signature sig;
  const std::uint8_t a = (*bytes)[0];
  const std::uint8_t b = (*bytes)[1];
  // "Ed" signs the data itself, "ED" its BLAKE2b hash. The letters differ only in case, so the
  // comparison must stay case-sensitive.
  if (a == 'E' && b == 'd') {
    sig.prehashed = false;
  } else if (a == 'E' && b == 'D') {
    sig.prehashed = true;
  } else {
    return Error{kUnexpectedAlgorithmMessage};
  }
  std::memcpy(sig.key_id.data(), bytes->data() + 2, kKeyIdBytes);
  std::memcpy(sig.signature.data(), bytes->data() + 2 + kKeyIdBytes, crypto_sign_BYTES);
  // The prefix is cut off because the global signature covers only the text after it.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(sig.global_signature.data(), global->data(), crypto_sign_BYTES);
  return sig;
}

}  // namespace

Status verify_minisign(std::span<const std::uint8_t> data, std::string_view pubkey_base64,
                       std::string_view signature_base64) {
  // Runs the full check, global signature included, so a changed trusted comment fails here too
  // although the comment is dropped.
  auto comment = verified_trusted_comment(data, pubkey_base64, signature_base64);
  if (!comment) return comment.error();
  return ok_status();
}

Result<std::string> verified_trusted_comment(std::span<const std::uint8_t> data,
                                             std::string_view pubkey_base64,
                                             std::string_view signature_base64) {
  // sodium_init returns 1 when the library is already initialised, so only a negative value is an
  // error and repeated calls are fine.
  if (sodium_init() < 0) return Error{"libsodium could not be initialised"};
  auto key_text = decode_file_text(pubkey_base64);
  if (!key_text) return key_text.error();
  auto key = parse_public_key(*key_text);
  if (!key) return key.error();
  auto signature_text = decode_file_text(signature_base64);
  if (!signature_text) return signature_text.error();
  auto signature = parse_signature(*signature_text);
  if (!signature) return signature.error();

  // Gives a wrong key its own message before any hashing. A matching id proves nothing by itself;
  // the signature checks below decide.
  if (signature->key_id != key->key_id) return Error{kOtherKeyMessage};

  bool valid = false;
  if (signature->prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest;  // BLAKE2b-512
    // The digest must have the full 64 bytes and use no key, as minisign signs exactly that form.
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    valid = crypto_sign_verify_detached(signature->signature.data(), digest.data(), digest.size(),
                                        key->key.data()) == 0;
  } else {
    valid = crypto_sign_verify_detached(signature->signature.data(), data.data(), data.size(),
                                        key->key.data()) == 0;
  }
  if (!valid) return Error{kVerificationFailedMessage};

  // The trusted comment is only trusted through the global signature.
  std::vector<std::uint8_t> global_message(signature->signature.begin(),
                                           signature->signature.end());
  // The signed message is the 64 raw signature bytes followed directly by the comment, so a
  // 10-byte comment makes 74 bytes. This ties the comment to this one signature: it cannot be
  // moved to another.
  global_message.insert(global_message.end(), signature->trusted_comment.begin(),
                        signature->trusted_comment.end());
  if (crypto_sign_verify_detached(signature->global_signature.data(), global_message.data(),
                                  global_message.size(), key->key.data()) != 0) {
    return Error{kVerificationFailedMessage};
  }
  return std::move(signature->trusted_comment);
}

}  // namespace palvix::updater

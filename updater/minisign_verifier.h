#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace palvix::updater {

inline constexpr const char* kInvalidEncodingMessage = "Invalid encoding in minisign data";
inline constexpr const char* kUnexpectedAlgorithmMessage = "Unexpected signature algorithm";
inline constexpr const char* kUnsupportedAlgorithmMessage =
    "This signature algorithm is not supported by this implementation";
inline constexpr const char* kOtherKeyMessage =
    "The signature was created with a different key than the one provided";
inline constexpr const char* kVerificationFailedMessage = "The signature verification failed";

// Checks `data` against a minisign signature. Both texts are base64 of the minisign files: the
// public key file and the .minisig file. Accepts prehashed ("ED", BLAKE2b-512) and legacy
// ("Ed") signatures; the global signature over the signature and trusted comment must hold.
Status verify_minisign(std::span<const std::uint8_t> data, std::string_view pubkey_base64,
                       std::string_view signature_base64);

// verify_minisign, yielding the signature's trusted comment: text that only the key's holder
// could have written, unlike anything else that travels with the package.
Result<std::string> verified_trusted_comment(std::span<const std::uint8_t> data,
                                             std::string_view pubkey_base64,
                                             std::string_view signature_base64);

}  // namespace palvix::updater

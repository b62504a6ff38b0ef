#pragma once

#include <string>
#include <string_view>

namespace palvix::bridge {

// Twenty characters of the Z85 alphabet, the form of every invoke key.
bool is_well_formed_invoke_key(std::string_view key);

// Compares in time independent of where the keys differ.
bool invoke_keys_match(std::string_view expected, std::string_view received);

// A short, non-reversible tag of a key for diagnostics, so a key never reaches a log in clear.
std::string invoke_key_fingerprint(std::string_view key);

}  // namespace palvix::bridge

#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/result.h"

namespace palvix::updater {

// The "updater" section of the plugin settings, read once at start-up.
struct UpdaterSettings {
  std::vector<std::string> endpoints;  // parsed URL text, asked in this order
  std::string pubkey;                  // base64 of a minisign public-key file
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;

  friend bool operator==(const UpdaterSettings&, const UpdaterSettings&) = default;
};

inline constexpr const char* kInsecureEndpointMessage =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Flags may be written in camel or kebab case; unknown keys (and `windows`) are ignored.
Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& section);

}  // namespace palvix::updater

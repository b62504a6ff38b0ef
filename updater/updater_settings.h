#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace palvix::updater {

// Bounds of every update request, so that nothing a server sends can exhaust memory or keep a
// request pending forever. Fixed in the build; test builds may shorten them.
struct TransferLimits {
  // The feed is a small JSON document.
  std::uint64_t max_manifest_bytes = std::uint64_t{1} << 20;
  // Generous: a release folder packs to a few tens of MiB.
  std::uint64_t max_package_bytes = std::uint64_t{256} << 20;
  std::chrono::milliseconds connect_timeout{30'000};
  // The check's time limit when the page sets none; a download has no overall limit of its own.
  std::chrono::milliseconds check_timeout{60'000};
  // A transfer slower than this many bytes per second for `stall_time` is given up.
  std::uint32_t stall_bytes_per_second = 1024;
  std::chrono::seconds stall_time{30};

  friend bool operator==(const TransferLimits&, const TransferLimits&) = default;
};

// The "updater" section of the plugin settings, read once at start-up.
struct UpdaterSettings {
  std::vector<std::string> endpoints;  // parsed URL text, asked in this order
  std::string pubkey;                  // base64 of a minisign public-key file
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  TransferLimits limits;  // not read from the section

  friend bool operator==(const UpdaterSettings&, const UpdaterSettings&) = default;
};

inline constexpr const char* kInsecureEndpointMessage =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr const char* kInsecurePackageUrlMessage =
    "The update package URL must use a secure protocol like `https`.";
inline constexpr const char* kInsecureRedirectMessage =
    "The update server redirected to an address that does not use `https`.";

// "The update feed is larger than 1 MiB." and its package counterpart.
std::string manifest_too_large_message(std::uint64_t limit);
std::string package_too_large_message(std::uint64_t limit);

// Whether update requests (redirects included) may use only https.
inline bool https_only(const UpdaterSettings& settings) {
  return !settings.dangerous_insecure_transport_protocol;
}

// Fails with `message` when `url` is not https and the settings do not allow plain transport.
Status require_secure_url(std::string_view url, const UpdaterSettings& settings,
                          const char* message);

// Flags may be written in camel or kebab case; unknown keys (and `windows`) are ignored.
Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& section);

}  // namespace palvix::updater

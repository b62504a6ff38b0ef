#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "host/assets/asset_table.h"

namespace palvix::assets {

struct AssetAnswer {
  std::vector<std::uint8_t> bytes;
  std::string mime_type;
  std::optional<std::string> content_security_policy;  // never set: no policy is configured
};

// The path of a scheme request: the URI without query and fragment, after the origin; empty
// when the URI names another host.
std::string request_path(std::string_view uri, std::string_view origin);

// Percent-decoding; sequences that are not UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Resolves a request path with the fallbacks P, P.html, P/index.html, /index.html. The error is
// "asset not found: " followed by the normalised path.
Result<AssetAnswer> resolve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace palvix::assets

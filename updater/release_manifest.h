#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "updater/rfc3339.h"
#include "updater/semver.h"

namespace palvix::updater {

struct PlatformEntry {
  std::string url;
  std::string signature;
};

// The JSON document an update endpoint answers with.
struct ReleaseManifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // Present in the multi-platform form; entries in the document's order.
  std::optional<std::vector<std::pair<std::string, PlatformEntry>>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;

  const PlatformEntry* find_platform(const std::string& key) const;
};

inline constexpr const char* kMissingUrlMessage =
    "the `url` field was not set on the updater response";
inline constexpr const char* kMissingSignatureMessage =
    "the `signature` field was not set on the updater response";

// Key types and the version are checked in the object's own key order; then a missing
// `version`, the date, and (without `platforms`) a missing `url` and `signature`.
Result<ReleaseManifest> decode_release_manifest(const nlohmann::ordered_json& document);

}  // namespace palvix::updater

#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "updater/http_client.h"
#include "updater/platform.h"
#include "updater/release_manifest.h"
#include "updater/semver.h"
#include "updater/update.h"
#include "updater/updater_settings.h"

namespace palvix::updater {

inline constexpr const char* kNoEndpointsMessage = "Updater does not have any endpoints set.";
inline constexpr const char* kNoValidReleaseMessage =
    "Could not fetch a valid release JSON from the remote";

// Options of one check, already decoded from the page's arguments.
struct CheckOptions {
  std::vector<std::pair<std::string, std::string>> headers;  // each set in turn
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  std::optional<std::string> target;
  bool allow_downgrades = false;
};

// What the running application knows about itself.
struct CheckEnvironment {
  UpdaterSettings settings;
  SemVer current_version;
  Platform platform = Platform::current();
  std::function<Result<std::filesystem::path>()> executable_path;  // defaults to the real one
};

// Picks the download for this machine: the `target` key when given, else the platform's
// fallback keys; the single-platform form applies to every key.
Result<PlatformEntry> choose_platform_entry(const ReleaseManifest& manifest,
                                            const std::optional<std::string>& target,
                                            const Platform& platform);

// Whether the manifest's version is offered: newer by default, any difference (build metadata
// included) when downgrades are allowed.
bool should_offer(const SemVer& current, const SemVer& offered, bool allow_downgrades);

// Asks the endpoints in order. Nothing when no update is offered.
Result<std::optional<Update>> check_for_update(const CheckEnvironment& environment,
                                               const CheckOptions& options, HttpClient& http);

}  // namespace palvix::updater

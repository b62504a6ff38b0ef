#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "updater/download_event.h"
#include "updater/http_client.h"
#include "updater/update.h"

namespace palvix::updater {

using PackageBytes = std::vector<std::uint8_t>;
using DownloadEventSink = std::function<void(const DownloadEvent&)>;

// Options of one download, already decoded from the page's arguments.
struct DownloadOptions {
  std::vector<std::pair<std::string, std::string>> headers;  // added, never replacing
  std::optional<std::chrono::milliseconds> timeout;
};

// Fetches the package into memory, reporting Started, Progress per chunk and Finished. The
// stored update is not changed by the options. The URL must be https unless the settings allow
// plain transport, and the package may not exceed the settings' size limit.
Result<PackageBytes> download_package(const Update& update, const DownloadOptions& options,
                                      HttpClient& http, const DownloadEventSink& on_event);

// Checks the package against the update's signature with the configured public key, and that
// the signed release is the offered version, for this platform, newer than the running one
// unless the check allowed downgrades.
Status verify_package(const Update& update, std::span<const std::uint8_t> package);

// download_package, then verify_package: a package that fails verification is never returned.
Result<PackageBytes> download_and_verify(const Update& update, const DownloadOptions& options,
                                         HttpClient& http, const DownloadEventSink& on_event);

}  // namespace palvix::updater

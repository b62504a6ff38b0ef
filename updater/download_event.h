#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace palvix::updater {

// Progress of a package download, sent to the page over its channel.
struct DownloadEvent {
  enum class Kind { kStarted, kProgress, kFinished };
  Kind kind = Kind::kStarted;
  std::optional<std::uint64_t> content_length;  // Started only
  std::uint64_t chunk_length = 0;               // Progress only

  static DownloadEvent started(std::optional<std::uint64_t> content_length) {
    return {Kind::kStarted, content_length, 0};
  }
  static DownloadEvent progress(std::uint64_t chunk_length) {
    return {Kind::kProgress, std::nullopt, chunk_length};
  }
  static DownloadEvent finished() { return {Kind::kFinished, std::nullopt, 0}; }

  friend bool operator==(const DownloadEvent&, const DownloadEvent&) = default;
};

// {"event":"Started","data":{"contentLength":n|null}}, {"event":"Progress","data":
// {"chunkLength":n}} or {"event":"Finished"}.
nlohmann::ordered_json download_event_json(const DownloadEvent& event);

}  // namespace palvix::updater

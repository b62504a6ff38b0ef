#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "updater/http_client.h"

namespace palvix::updater {

// One response body held in memory up to `limit` bytes, shared by the check and the download.
// Reading stops at a status outside 200-299, at 204 (no body), at a Content-Length above the
// limit, and at the chunk that would pass it; `too_large` tells the last two apart.
class BoundedBody {
 public:
  // Sees each accepted chunk before it is kept.
  using ChunkObserver = std::function<void(std::span<const std::uint8_t>)>;

  explicit BoundedBody(std::uint64_t limit, ChunkObserver observer = nullptr)
      : limit_(limit), observer_(std::move(observer)) {}

  // The handlers fill this object; it must outlive the request.
  HttpResponseHandlers handlers();

  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  bool success() const { return status_ >= 200 && status_ <= 299; }
  std::optional<std::uint64_t> content_length() const { return content_length_; }
  bool too_large() const { return too_large_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::uint64_t limit_;
  ChunkObserver observer_;
  int status_ = 0;
  std::string reason_;
  std::optional<std::uint64_t> content_length_;
  bool too_large_ = false;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace palvix::updater

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/shared_bytes_store.h"

namespace palvix::shell::gtk {

// Shared-memory regions that carry large byte arrays between the host and the page's web
// process. Each region serves one transfer at a time, named by a one-time token, and is reused
// afterwards: on these machines the first write into fresh memory costs more than the copy.
// Regions are sealed against shrinking, so the other process cannot make the host's mapping
// fault. Main thread only.
class SharedRegionPool final : public SharedBytesStore {
 public:
  enum class Direction { ToPage, ToHost };

  struct Transfer {
    std::string token;
    int fd = -1;  // owned by the pool
    std::uint8_t* data = nullptr;
    std::size_t length = 0;
  };

  using Clock = std::chrono::steady_clock;

  SharedRegionPool() = default;
  ~SharedRegionPool() override;
  SharedRegionPool(const SharedRegionPool&) = delete;
  SharedRegionPool& operator=(const SharedRegionPool&) = delete;

  // A region of at least `length` bytes for a new transfer, named by a fresh token.
  Result<Transfer> open(std::size_t length, Direction direction);
  // The open transfer named by `token` in `direction`; it stays leased but the token no longer
  // opens it again.
  std::optional<Transfer> claim(std::string_view token, Direction direction);
  // The claimed transfer is over: its region may serve the next one.
  void finish(std::string_view token);

  // A whole upload in one step: claim, copy out, finish.
  bool take_upload(std::string_view token, std::vector<std::uint8_t>& out) override;
  // A whole download in one step: a region opened towards the page, filled with `bytes`.
  std::optional<std::string> offer_download(std::span<const std::uint8_t> bytes) override;

  // Closes regions idle since `idle_before`, and gives up transfers begun before
  // `abandoned_before` (their regions are closed, never reused: the page may still map them).
  void trim(Clock::time_point idle_before, Clock::time_point abandoned_before);
  std::size_t region_count() const { return regions_.size(); }

 private:
  enum class State { Idle, Open, Claimed };

  struct Region {
    int fd = -1;
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    State state = State::Idle;
    Direction direction = Direction::ToPage;
    std::string token;
    std::size_t length = 0;
    Clock::time_point since;
  };

  static Result<Region> create(std::size_t capacity);
  static void close(Region& region);
  Transfer transfer_of(const Region& region) const;
  void keep_few_idle();

  std::vector<Region> regions_;
};

}  // namespace palvix::shell::gtk

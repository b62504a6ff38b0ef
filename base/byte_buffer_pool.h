#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace palvix {

// Large byte buffers kept for the next read instead of freed. On these machines the first
// write into fresh memory (a page fault per 4 KiB) costs several times the copy itself, so a
// 64 MiB read into a new vector runs at page-fault speed; into a reused one, at copy speed.
// A job reads file after file of similar sizes, so a few spares serve it. Any thread.
class ByteBufferPool {
 public:
  using Clock = std::chrono::steady_clock;

  // Buffers smaller than this are cheap to make and are not kept.
  static constexpr std::size_t kSmallestKept = 256 * 1024;

  ByteBufferPool(std::size_t most_spares, std::size_t most_spare_bytes)
      : most_spares_(most_spares), most_spare_bytes_(most_spare_bytes) {}
  ByteBufferPool(const ByteBufferPool&) = delete;
  ByteBufferPool& operator=(const ByteBufferPool&) = delete;

  // An empty vector whose capacity is at least `capacity`: a spare when one fits.
  std::vector<std::uint8_t> take(std::size_t capacity);
  // Keeps `buffer`'s memory for a later take(), within the pool's limits.
  void give_back(std::vector<std::uint8_t>&& buffer);
  // Frees spares unused since `before` (memory a finished job no longer needs).
  void drop_unused_since(Clock::time_point before);

  std::size_t spare_bytes() const;

 private:
  struct Spare {
    std::vector<std::uint8_t> buffer;
    Clock::time_point since;
  };

  const std::size_t most_spares_;
  const std::size_t most_spare_bytes_;
  mutable std::mutex mutex_;
  std::vector<Spare> spares_;
};

// The pool the host's file reads and the bridge's byte answers share.
ByteBufferPool& shared_byte_buffers();

}  // namespace palvix

#include "base/byte_buffer_pool.h"

#include <algorithm>
#include <iterator>

namespace palvix {

namespace {

// Spares idle this long belong to a job that is over.
constexpr auto kIdleSpareLifetime = std::chrono::seconds(30);

}  // namespace

std::vector<std::uint8_t> ByteBufferPool::take(std::size_t capacity) {
  std::vector<std::uint8_t> buffer;
  {
    std::lock_guard lock(mutex_);
    // The smallest spare that fits, so a small read does not take the large buffer.
    auto best = spares_.end();
    for (auto it = spares_.begin(); it != spares_.end(); ++it) {
      if (it->buffer.capacity() >= capacity &&
          (best == spares_.end() || it->buffer.capacity() < best->buffer.capacity())) {
        best = it;
      }
    }
    if (best != spares_.end()) {
      buffer = std::move(best->buffer);
      spares_.erase(best);
    }
  }
  drop_unused_since(Clock::now() - kIdleSpareLifetime);
  buffer.clear();
  buffer.reserve(capacity);
  return buffer;
}

void ByteBufferPool::give_back(std::vector<std::uint8_t>&& buffer) {
  std::vector<std::uint8_t> freed;  // outside the lock
  if (buffer.capacity() < kSmallestKept || buffer.capacity() > most_spare_bytes_) return;
  std::lock_guard lock(mutex_);
  spares_.push_back({std::move(buffer), Clock::now()});
  // Over the limits: the oldest spares go first.
  std::size_t total = 0;
  for (const Spare& spare : spares_) total += spare.buffer.capacity();
  while (spares_.size() > most_spares_ || total > most_spare_bytes_) {
    total -= spares_.front().buffer.capacity();
    freed = std::move(spares_.front().buffer);
    spares_.erase(spares_.begin());
  }
}

void ByteBufferPool::drop_unused_since(Clock::time_point before) {
  std::vector<Spare> dropped;
  {
    std::lock_guard lock(mutex_);
    auto stale = std::stable_partition(spares_.begin(), spares_.end(),
                                       [before](const Spare& s) { return s.since >= before; });
    std::move(stale, spares_.end(), std::back_inserter(dropped));
    spares_.erase(stale, spares_.end());
  }
}

std::size_t ByteBufferPool::spare_bytes() const {
  std::lock_guard lock(mutex_);
  std::size_t total = 0;
  for (const Spare& spare : spares_) total += spare.buffer.capacity();
  return total;
}

ByteBufferPool& shared_byte_buffers() {
  // Room for the largest file read whole (64 MiB chunks, larger reads) twice over, and a few
  // chunks in flight.
  static ByteBufferPool pool(6, 320 * 1024 * 1024);
  return pool;
}

}  // namespace palvix

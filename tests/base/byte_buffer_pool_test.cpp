#include "base/byte_buffer_pool.h"

#include <gtest/gtest.h>

namespace palvix {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// A read after a read gets the memory of the first, the smallest spare that fits; the pool keeps
// no more than its limits, no small buffers, and nothing that was idle too long.
TEST(ByteBufferPool, ReusesTheSmallestSpareThatFitsWithinItsLimits) {
  ByteBufferPool pool(2, 10 * kMiB);
  std::vector<std::uint8_t> large = pool.take(4 * kMiB);
  std::vector<std::uint8_t> small = pool.take(1 * kMiB);
  large.resize(4 * kMiB);
  const std::uint8_t* large_memory = large.data();
  const std::uint8_t* small_memory = small.data();
  pool.give_back(std::move(large));
  pool.give_back(std::move(small));
  pool.give_back(std::vector<std::uint8_t>(1024));  // too small to keep
  EXPECT_EQ(pool.spare_bytes(), 5 * kMiB);

  std::vector<std::uint8_t> next = pool.take(512 * 1024);
  EXPECT_EQ(next.data(), small_memory);
  EXPECT_TRUE(next.empty());
  std::vector<std::uint8_t> big = pool.take(3 * kMiB);
  EXPECT_EQ(big.data(), large_memory);
  EXPECT_EQ(pool.spare_bytes(), 0u);

  // Past the count or the bytes, the oldest spare goes.
  pool.give_back(std::move(next));
  pool.give_back(std::move(big));
  pool.give_back(pool.take(6 * kMiB));
  EXPECT_EQ(pool.spare_bytes(), 10 * kMiB);
  pool.drop_unused_since(ByteBufferPool::Clock::now() + std::chrono::seconds(1));
  EXPECT_EQ(pool.spare_bytes(), 0u);
}

}  // namespace
}  // namespace palvix

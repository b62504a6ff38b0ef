/*
 * Checks the life of a shared memory region: open() leases one and names it by a token, claim()
 * exchanges that token once for the same bytes, and finish() returns the region for reuse. A
 * region stays leased between claim and finish, so a new transfer in that time gets another one.
 * The remaining cases cover the seals on the file descriptor and the two ways regions are closed,
 * by trim() and by the limit on idle ones.
 */
#include "host/shell/gtk/shared_region_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

namespace palvix::shell::gtk {
namespace {

using Direction = SharedRegionPool::Direction;
using Clock = SharedRegionPool::Clock;

TEST(SharedRegionPool, ATokenOpensItsTransferOnceAndOnlyInItsDirection) {
  SharedRegionPool pool;
  auto opened = pool.open(3 << 20, Direction::ToPage);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->length, std::size_t{3} << 20);
  EXPECT_EQ(opened->token.size(), 32u);
  std::memset(opened->data, 0xAB, opened->length);

  // Failed claims must not use the token up: after a wrong direction and two unknown tokens, the
  // correct claim below still succeeds.
  EXPECT_FALSE(pool.claim(opened->token, Direction::ToHost));
  EXPECT_FALSE(pool.claim("not-a-token", Direction::ToPage));
  EXPECT_FALSE(pool.claim("", Direction::ToPage));

  auto claimed = pool.claim(opened->token, Direction::ToPage);
  ASSERT_TRUE(claimed);
  // Reads the last byte of the 3 MiB written through the opened transfer, which shows that the
  // claim reaches the same memory over its full length.
  EXPECT_EQ(claimed->data[opened->length - 1], 0xAB);
  // Used: neither a second claim nor a finish by a stranger's token gives it out again.
  EXPECT_FALSE(pool.claim(opened->token, Direction::ToPage));
  pool.finish("not-a-token");
  auto next = pool.open(1 << 20, Direction::ToPage);
  ASSERT_TRUE(next);
  EXPECT_NE(next->fd, claimed->fd);  // the claimed region is still leased

  pool.finish(opened->token);
  EXPECT_FALSE(pool.claim(opened->token, Direction::ToPage));
}

TEST(SharedRegionPool, FinishedRegionsServeTheNextTransferUnderANewToken) {
  SharedRegionPool pool;
  std::set<std::string> tokens;
  // Minus one means no descriptor seen yet; the first round sets it and later rounds must get the
  // same one, whichever direction they use.
  int first_fd = -1;
  for (int i = 0; i < 5; ++i) {
    auto opened = pool.open(2 << 20, i % 2 ? Direction::ToHost : Direction::ToPage);
    ASSERT_TRUE(opened);
    if (first_fd < 0) first_fd = opened->fd;
    EXPECT_EQ(opened->fd, first_fd);
    tokens.insert(opened->token);
    ASSERT_TRUE(pool.claim(opened->token, i % 2 ? Direction::ToHost : Direction::ToPage));
    pool.finish(opened->token);
  }
  // Five rounds share one region but never a token, so an old token cannot reach a later
  // transfer's bytes.
  EXPECT_EQ(tokens.size(), 5u);
  EXPECT_EQ(pool.region_count(), 1u);
}

TEST(SharedRegionPool, TheOtherProcessCannotShrinkARegion) {
  SharedRegionPool pool;
  auto opened = pool.open(1 << 20, Direction::ToHost);
  ASSERT_TRUE(opened);
  // What the web process gets is this same file: a shrink would make the host's reads fault.
  EXPECT_NE(::ftruncate(opened->fd, 0), 0);
  // Growing to 64 MiB is refused as well, so the size is fixed both ways.
  EXPECT_NE(::ftruncate(opened->fd, 64 << 20), 0);
  // Reading the seal shows that the refusal comes from the file itself and not from some other
  // ftruncate error.
  EXPECT_EQ(::fcntl(opened->fd, F_GET_SEALS) & F_SEAL_SHRINK, F_SEAL_SHRINK);
}

TEST(SharedRegionPool, TrimClosesIdleRegionsAndGivesUpAbandonedTransfers) {
  SharedRegionPool pool;
  auto idle = pool.open(1 << 20, Direction::ToPage);
  auto abandoned = pool.open(1 << 20, Direction::ToPage);
  ASSERT_TRUE(idle && abandoned);
  ASSERT_TRUE(pool.claim(idle->token, Direction::ToPage));
  pool.finish(idle->token);
  EXPECT_EQ(pool.region_count(), 2u);

  // One second ahead, so that everything opened or finished above counts as older than this
  // cutoff.
  const auto now = Clock::now() + std::chrono::seconds(1);
  // The first cutoff applies to idle regions, the second to transfers still open. With the minimum
  // time as the second, no open transfer is old enough to be dropped.
  pool.trim(now, Clock::time_point::min());
  EXPECT_EQ(pool.region_count(), 1u);  // the open transfer stays
  pool.trim(now, now);
  EXPECT_EQ(pool.region_count(), 0u);
  EXPECT_FALSE(pool.claim(abandoned->token, Direction::ToPage));
}

TEST(SharedRegionPool, FewIdleRegionsAreKept) {
  SharedRegionPool pool;
  std::vector<SharedRegionPool::Transfer> open;
  // All five are open at once, so none can reuse another's region and the pool has five to let go
  // of.
  for (int i = 0; i < 5; ++i) open.push_back(*pool.open(1 << 20, Direction::ToHost));
  for (auto& transfer : open) {
    ASSERT_TRUE(pool.claim(transfer.token, Direction::ToHost));
    pool.finish(transfer.token);
  }
  // At most two of the five finished regions may stay, without any call to trim().
  EXPECT_LE(pool.region_count(), 2u);
}

}  // namespace
}  // namespace palvix::shell::gtk

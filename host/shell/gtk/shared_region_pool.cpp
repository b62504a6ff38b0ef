/*
 * Hands out memfd-backed mappings as one-time transfers and recycles them. open reuses or creates
 * a region and makes it Open, claim makes it Claimed, and finish returns it to Idle. keep_few_idle
 * limits the idle regions by number and size after each open and finish, while trim removes
 * regions by age. All of them sit in regions_, whose elements move when it grows or shrinks, so a
 * pointer to a Region must not be kept across either.
 */
#include "host/shell/gtk/shared_region_pool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/os_error.h"
#include "base/random_token.h"

namespace palvix::shell::gtk {

namespace {

constexpr std::size_t kGranule = 1 << 20;
// Idle regions kept warm for the next transfers: a couple, and not too much memory. A region
// beyond this size is closed as soon as its transfer is over.
constexpr std::size_t kIdleRegionsKept = 2;
constexpr std::size_t kIdleBytesKept = std::size_t{128} << 20;

}  // namespace

SharedRegionPool::~SharedRegionPool() {
  for (Region& region : regions_) close(region);
}

// The size is set before the seals, since the grow and shrink seals forbid any later resize;
// F_SEAL_SEAL then stops further seals from being added.
Result<SharedRegionPool::Region> SharedRegionPool::create(std::size_t capacity) {
  Region region;
  region.capacity = capacity;
  region.fd = ::memfd_create("palvix-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (region.fd < 0) return last_os_error();
  if (::ftruncate(region.fd, static_cast<off_t>(capacity)) != 0 ||
      ::fcntl(region.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    // Read before the descriptor is closed, because that call may overwrite errno.
    auto error = last_os_error();
    ::close(region.fd);
    return error;
  }
  void* data = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, region.fd, 0);
  if (data == MAP_FAILED) {
    auto error = last_os_error();
    ::close(region.fd);
    return error;
  }
  region.data = static_cast<std::uint8_t*>(data);
  return region;
}

// Region has no destructor, so this must run before one is erased, or its mapping and descriptor
// leak.
void SharedRegionPool::close(Region& region) {
  if (region.data != nullptr) ::munmap(region.data, region.capacity);
  if (region.fd >= 0) ::close(region.fd);
  region.data = nullptr;
  region.fd = -1;
}

SharedRegionPool::Transfer SharedRegionPool::transfer_of(const Region& region) const {
  return Transfer{region.token, region.fd, region.data, region.length};
}

Result<SharedRegionPool::Transfer> SharedRegionPool::open(std::size_t length, Direction direction) {
  auto token = random_hex_token(16);
  if (!token) return token.error();

  Region* chosen = nullptr;
  // Best fit: with idle regions of 2 and 8 MiB, a request for 1.5 MiB takes the 2 MiB one and
  // leaves the larger free.
  for (Region& region : regions_) {
    if (region.state == State::Idle && region.capacity >= length &&
        (chosen == nullptr || region.capacity < chosen->capacity)) {
      chosen = &region;
    }
  }
  if (chosen == nullptr) {
    // Rounds up to whole granules, so 2.5 MiB gets 3 MiB. The minimum of one granule covers length
    // 0, which mmap would reject.
    const std::size_t capacity =
        std::max<std::size_t>(kGranule, (length + kGranule - 1) / kGranule * kGranule);
    auto created = create(capacity);
    if (!created) return created.error();
    regions_.push_back(std::move(created).value());
    chosen = &regions_.back();
  }
  chosen->state = State::Open;
  chosen->direction = direction;
  chosen->token = std::move(token).value();
  chosen->length = length;
  chosen->since = Clock::now();
  // The copy stays valid through the trimming below: the region is Open, so it is not closed, and
  // moving its record does not move the mapping.
  Transfer transfer = transfer_of(*chosen);
  keep_few_idle();  // may move regions: `chosen` is not used after this
  return transfer;
}

std::optional<SharedRegionPool::Transfer> SharedRegionPool::claim(std::string_view token,
                                                                  Direction direction) {
  for (Region& region : regions_) {
    if (region.state == State::Open && region.direction == direction && region.token == token) {
      region.state = State::Claimed;
      return transfer_of(region);
    }
  }
  return std::nullopt;
}

void SharedRegionPool::finish(std::string_view token) {
  for (Region& region : regions_) {
    // Only a claimed transfer can be finished; the token of one still Open changes nothing.
    if (region.state == State::Claimed && region.token == token) {
      region.state = State::Idle;
      region.token.clear();
      region.length = 0;
      region.since = Clock::now();
      keep_few_idle();
      return;
    }
  }
}

bool SharedRegionPool::take_upload(std::string_view token, std::vector<std::uint8_t>& out) {
  auto transfer = claim(token, Direction::ToHost);
  if (!transfer) return false;
  // Appends to whatever `out` already holds. The copy must come before finish, which may unmap the
  // region.
  out.insert(out.end(), transfer->data, transfer->data + transfer->length);
  finish(token);
  return true;
}

std::optional<std::string> SharedRegionPool::offer_download(std::span<const std::uint8_t> bytes) {
  auto transfer = open(bytes.size(), Direction::ToPage);
  if (!transfer) return std::nullopt;
  // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(transfer->data, bytes.data(), bytes.size());
  return transfer->token;
}

// Closes one region per round until both limits hold. Idle regions of 1, 2 and 4 MiB are one too
// many, so the 1 MiB one goes; 100 and 60 MiB exceed 128 MiB together, so the 100 MiB one goes.
void SharedRegionPool::keep_few_idle() {
  for (;;) {
    std::size_t idle = 0;
    std::size_t idle_bytes = 0;
    auto smallest = regions_.end();
    auto largest = regions_.end();
    for (auto it = regions_.begin(); it != regions_.end(); ++it) {
      if (it->state != State::Idle) continue;
      ++idle;
      idle_bytes += it->capacity;
      if (smallest == regions_.end() || it->capacity < smallest->capacity) smallest = it;
      if (largest == regions_.end() || it->capacity > largest->capacity) largest = it;
    }
    // Too many: the smallest goes, large ones cost most to make again. Too much memory: the
    // largest goes.
    auto victim = idle_bytes > kIdleBytesKept ? largest
                  : idle > kIdleRegionsKept   ? smallest
                                              : regions_.end();
    if (victim == regions_.end()) return;
    close(*victim);
    regions_.erase(victim);
  }
}

void SharedRegionPool::trim(Clock::time_point idle_before, Clock::time_point abandoned_before) {
  // Closing inside the predicate works because erase_if calls it exactly once per element.
  std::erase_if(regions_, [&](Region& region) {
    const bool stale =
        region.state == State::Idle ? region.since < idle_before : region.since < abandoned_before;
    if (stale) close(region);
    return stale;
  });
}

}  // namespace palvix::shell::gtk

#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "host/shell/gtk/shared_region_pool.h"

// The host's side of the page extension's messages (page_extension/shared_bytes_protocol.h):
// reading them and answering them from the region pool. GLib's GVariant only, no GTK or WebKit,
// so the sanitizer build can fuzz what the web process sends.
namespace palvix::shell::gtk::shared_bytes {

// A region to copy an upload of `length` bytes into.
struct Reserve {
  std::uint64_t length = 0;
};
// The region of a download, by its token.
struct Claim {
  std::string token;
};
// A claimed download has been copied out.
struct Done {
  std::string token;
};
using Request = std::variant<Reserve, Claim, Done>;

// The message by its name and parameters. Nothing for a name this route does not know; an error
// (the refusal's reason) for one of its names with other parameters than it takes.
std::optional<Result<Request>> read_request(std::string_view name, GVariant* parameters);

struct RegionReply {
  SharedRegionPool::Transfer transfer;
};
struct RefusedReply {
  std::string reason;
};
struct DoneReply {};
using Reply = std::variant<RegionReply, RefusedReply, DoneReply>;

// The page cannot ask for more than this in one upload.
inline constexpr std::uint64_t kLargestSharedTransfer = std::uint64_t{4} << 30;

Reply answer(SharedRegionPool& pool, const Request& request,
             std::uint64_t largest_transfer = kLargestSharedTransfer);

}  // namespace palvix::shell::gtk::shared_bytes

/*
 * Turns the web process's loosely typed messages into calls on the region pool. read_request
 * checks name and parameter type before unpacking anything; answer then maps Reserve to open,
 * Claim to claim and Done to finish. An upload starts with Reserve, while a download's token comes
 * from the host and is used for Claim, then Done.
 */
#include "host/shell/gtk/shared_bytes_messages.h"

#include <cstddef>

#include "host/shell/gtk/page_extension/shared_bytes_protocol.h"

namespace palvix::shell::gtk::shared_bytes {

namespace {

using Direction = SharedRegionPool::Direction;

bool has_type(GVariant* parameters, const char* type) {
  return parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE(type));
}

// Needs parameters already checked as "(s)". The "&s" format borrows the variant's own string, so
// the return value copies it.
std::string token_of(GVariant* parameters) {
  const char* token = nullptr;
  g_variant_get(parameters, "(&s)", &token);
  return token;
}

}  // namespace

std::optional<Result<Request>> read_request(std::string_view name, GVariant* parameters) {
  if (name == kReserveMessage) {
    if (!has_type(parameters, "(t)")) return Result<Request>(Error{"malformed reservation"});
    guint64 length = 0;
    g_variant_get(parameters, "(t)", &length);
    return Result<Request>(Reserve{length});
  }
  if (name == kClaimMessage || name == kDoneMessage) {
    if (!has_type(parameters, "(s)")) return Result<Request>(Error{"malformed token"});
    if (name == kClaimMessage) return Result<Request>(Claim{token_of(parameters)});
    return Result<Request>(Done{token_of(parameters)});
  }
  return std::nullopt;
}

Reply answer(SharedRegionPool& pool, const Request& request, std::uint64_t largest_transfer) {
  if (const auto* reserve = std::get_if<Reserve>(&request)) {
    // Compared in 64 bits before the narrowing cast; exactly 4 GiB passes the default limit, one
    // byte more is refused.
    if (reserve->length > largest_transfer) return RefusedReply{"transfer too large"};
    auto transfer = pool.open(static_cast<std::size_t>(reserve->length), Direction::ToHost);
    if (!transfer) return RefusedReply{transfer.error().message};
    return RegionReply{std::move(transfer).value()};
  }
  if (const auto* claim = std::get_if<Claim>(&request)) {
    auto transfer = pool.claim(claim->token, Direction::ToPage);
    if (!transfer) return RefusedReply{"unknown or used token"};
    return RegionReply{std::move(*transfer)};
  }
  // finish ignores a token it does not know, so a repeated Done is answered like the first.
  pool.finish(std::get<Done>(request).token);
  return DoneReply{};
}

}  // namespace palvix::shell::gtk::shared_bytes

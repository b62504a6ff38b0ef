/*
 * Swaps large bodies for shared-memory tokens in both directions: an upload token is exchanged for
 * bytes before the request is read, and a large response body is replaced by a small JSON ticket.
 */
#include "host/bridge/shared_bytes_route.h"

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/byte_buffer_pool.h"
#include "host/bridge/scheme_transport.h"

namespace palvix::bridge {

void take_shared_upload(WebRequest& request, SharedBytesStore& store) {
  HttpHeader* header = find_header(request.headers, kAttachmentTokenHeader);
  if (header == nullptr) return;
  // Copied because the erase below invalidates the header pointer.
  const std::string token = header->value;
  std::erase_if(request.headers, [](const HttpHeader& h) {
    return same_header_name(h.name, kAttachmentTokenHeader);
  });
  store.take_upload(token, request.body);
}

bool wants_shared_download(const WebRequest& request) {
  const auto route = request.header(kBytesRouteHeader);
  return route && *route == kSharedMemoryRoute;
}

WebResponse offer_shared_download(WebResponse response, SharedBytesStore& store) {
  HttpHeader* type = find_header(response.headers, kContentTypeHeader);
  // The threshold is inclusive: 65535 bytes stay in the body, 65536 may be shared.
  if (type == nullptr || response.body.size() < kSmallestSharedTransfer) return response;
  const std::string media = media_type(type->value);
  if (media != kBytesContentType && media != kJsonContentType && media != kTextContentType) {
    return response;
  }
  auto token = store.offer_download(response.body);
  if (!token) return response;  // the body route still works

  // The ticket must be built while the body is still there, since its length is read from it.
  nlohmann::json ticket = {{"token", *token}, {"length", response.body.size()}, {"type", media}};
  const std::string text = ticket.dump();
  // The large body's memory serves the next read; the answer carries only the ticket.
  shared_byte_buffers().give_back(std::move(response.body));
  response.body = std::vector<std::uint8_t>(text.begin(), text.end());
  // The original media type now travels in the ticket, and the header marks the body as a ticket.
  // The pointer is still valid because the header list has not changed.
  type->value = std::string(kSharedBytesContentType);
  return response;
}

}  // namespace palvix::bridge

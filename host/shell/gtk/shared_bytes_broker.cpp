#include "host/shell/gtk/shared_bytes_broker.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/bridge/scheme_transport.h"
#include "host/shell/gtk/page_extension/shared_bytes_protocol.h"

namespace palvix::shell::gtk {

namespace {

using Direction = SharedRegionPool::Direction;

// Below this a fetch body is about as fast as the region's round trip.
constexpr std::size_t kSmallestSharedTransfer = 64 * 1024;
// The page cannot ask for more than this in one upload.
constexpr std::uint64_t kLargestSharedTransfer = std::uint64_t{4} << 30;

constexpr auto kIdleRegionLife = std::chrono::seconds(20);
constexpr auto kAbandonedTransferLife = std::chrono::minutes(2);

void reply_refused(WebKitUserMessage* message, const std::string& reason) {
  webkit_user_message_send_reply(
      message,
      webkit_user_message_new(shared_bytes::kRefusedReply, g_variant_new("(s)", reason.c_str())));
}

}  // namespace

SharedBytesRoute::~SharedBytesRoute() {
  if (trim_timer_ != 0) g_source_remove(trim_timer_);
}

void SharedBytesRoute::load_page_extension(WebKitWebContext* context,
                                           const std::string& directory) {
#ifdef PALVIX_TEST_BUILD
  // Lets tests and benchmarks measure the plain fetch route in the same build.
  if (g_getenv("PALVIX_TEST_NO_PAGE_EXTENSION")) return;
#endif
  if (!directory.empty() && g_file_test(directory.c_str(), G_FILE_TEST_IS_DIR)) {
    webkit_web_context_set_web_extensions_directory(context, directory.c_str());
  }
}

SchemeHandler SharedBytesRoute::wrap(SchemeHandler bridge_handler) {
  return [this, inner = std::move(bridge_handler)](WebRequest request, WebResponder respond) {
    take_upload(request);
    const auto route = request.header(bridge::kBytesRouteHeader);
    if (!route || *route != bridge::kSharedMemoryRoute) {
      return inner(std::move(request), std::move(respond));
    }
    inner(std::move(request), [this, respond = std::move(respond)](WebResponse response) {
      respond(offer_download(std::move(response)));
    });
  };
}

// An upload that the page copied into a region: its bytes become the request's attachment
// area, as if they had come in the body. An unknown or used token brings no bytes, so the
// attachment references fail as out of range.
void SharedBytesRoute::take_upload(WebRequest& request) {
  HttpHeader* header = find_header(request.headers, bridge::kAttachmentTokenHeader);
  if (header == nullptr) return;
  const std::string token = header->value;
  std::erase_if(request.headers, [](const HttpHeader& h) {
    return same_header_name(h.name, bridge::kAttachmentTokenHeader);
  });
  auto transfer = pool_.claim(token, Direction::ToHost);
  if (!transfer) return;
  request.body.insert(request.body.end(), transfer->data, transfer->data + transfer->length);
  pool_.finish(token);
}

// A large answer body, bytes or JSON text alike, goes into a region; the page is told its
// token, length and content type.
WebResponse SharedBytesRoute::offer_download(WebResponse response) {
  HttpHeader* type = find_header(response.headers, bridge::kContentTypeHeader);
  if (type == nullptr || response.body.size() < kSmallestSharedTransfer) return response;
  const std::string media = media_type(type->value);
  if (media != bridge::kBytesContentType && media != bridge::kJsonContentType &&
      media != bridge::kTextContentType) {
    return response;
  }
  auto transfer = pool_.open(response.body.size(), Direction::ToPage);
  if (!transfer) return response;  // the body route still works
  std::memcpy(transfer->data, response.body.data(), response.body.size());
  start_trim_timer();

  nlohmann::json ticket = {
      {"token", transfer->token}, {"length", transfer->length}, {"type", media}};
  const std::string text = ticket.dump();
  // A new vector, so the large body is freed now rather than with the answer.
  response.body = std::vector<std::uint8_t>(text.begin(), text.end());
  type->value = std::string(bridge::kSharedBytesContentType);
  return response;
}

void SharedBytesRoute::attach(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), this);
}

void SharedBytesRoute::reply_region(WebKitUserMessage* message,
                                    const SharedRegionPool::Transfer& transfer) {
  GUnixFDList* fds = g_unix_fd_list_new();
  GError* error = nullptr;
  if (g_unix_fd_list_append(fds, transfer.fd, &error) < 0) {
    reply_refused(message, error->message);
    g_error_free(error);
    g_object_unref(fds);
    return;
  }
  GVariant* parameters =
      g_variant_new("(st)", transfer.token.c_str(), static_cast<guint64>(transfer.length));
  webkit_user_message_send_reply(
      message, webkit_user_message_new_with_fd_list(shared_bytes::kRegionReply, parameters, fds));
  g_object_unref(fds);
}

gboolean SharedBytesRoute::on_user_message(WebKitWebView*, WebKitUserMessage* message,
                                           gpointer data) {
  auto* self = static_cast<SharedBytesRoute*>(data);
  const std::string_view name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);

  if (name == shared_bytes::kReserveMessage) {
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"))) {
      reply_refused(message, "malformed reservation");
      return TRUE;
    }
    guint64 length = 0;
    g_variant_get(parameters, "(t)", &length);
    if (length > kLargestSharedTransfer) {
      reply_refused(message, "transfer too large");
      return TRUE;
    }
    auto transfer = self->pool_.open(static_cast<std::size_t>(length), Direction::ToHost);
    if (!transfer) {
      reply_refused(message, transfer.error().message);
      return TRUE;
    }
    self->start_trim_timer();
    self->reply_region(message, *transfer);
    return TRUE;
  }

  if (name == shared_bytes::kClaimMessage || name == shared_bytes::kDoneMessage) {
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
      reply_refused(message, "malformed token");
      return TRUE;
    }
    const char* token = nullptr;
    g_variant_get(parameters, "(&s)", &token);
    if (name == shared_bytes::kDoneMessage) {
      self->pool_.finish(token);
      webkit_user_message_send_reply(message,
                                     webkit_user_message_new(shared_bytes::kDoneReply, nullptr));
      return TRUE;
    }
    auto transfer = self->pool_.claim(token, Direction::ToPage);
    if (!transfer) {
      reply_refused(message, "unknown or used token");
      return TRUE;
    }
    self->reply_region(message, *transfer);
    return TRUE;
  }
  return FALSE;
}

void SharedBytesRoute::start_trim_timer() {
  if (trim_timer_ != 0) return;
  trim_timer_ = g_timeout_add_seconds(5, on_trim_timer, this);
}

gboolean SharedBytesRoute::on_trim_timer(gpointer data) {
  auto* self = static_cast<SharedBytesRoute*>(data);
  const auto now = SharedRegionPool::Clock::now();
  self->pool_.trim(now - kIdleRegionLife, now - kAbandonedTransferLife);
  if (self->pool_.region_count() > 0) return G_SOURCE_CONTINUE;
  self->trim_timer_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace palvix::shell::gtk

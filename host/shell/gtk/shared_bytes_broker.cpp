/*
 * Connects WebKit's user messages to the region pool. A message from a page is parsed by
 * read_request, answered against pool_, and the resulting variant becomes a WebKit reply, with a
 * file descriptor attached when a region is granted. The host moves its own bytes through the same
 * pool with take_upload and offer_download. Both ways of opening a region start one shared timer,
 * which trims the pool and ends once no region is left.
 */
#include "host/shell/gtk/shared_bytes_broker.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <utility>
#include <variant>

#include "base/test_switches.h"
#include "host/shell/gtk/page_extension/shared_bytes_protocol.h"
#include "host/shell/gtk/shared_bytes_messages.h"

namespace palvix::shell::gtk {

namespace {

constexpr auto kIdleRegionLife = std::chrono::seconds(20);
// Counted from the opening of the transfer; a claim does not restart it, so a claimed transfer
// that is never finished is given up too.
constexpr auto kAbandonedTransferLife = std::chrono::minutes(2);

void reply_refused(WebKitUserMessage* message, const std::string& reason) {
  webkit_user_message_send_reply(
      message,
      webkit_user_message_new(shared_bytes::kRefusedReply, g_variant_new("(s)", reason.c_str())));
}

}  // namespace

SharedBytesBroker::~SharedBytesBroker() {
  // The timer's callback holds a raw pointer to this broker, so the source must not outlive it.
  if (trim_timer_ != 0) g_source_remove(trim_timer_);
}

void SharedBytesBroker::load_page_extension(WebKitWebContext* context,
                                            const std::string& directory) {
#ifdef PALVIX_TEST_BUILD
  // Lets tests and benchmarks measure the plain fetch route in the same build.
  if (g_getenv(test_switches::kNoPageExtension)) return;
#endif
  if (!directory.empty() && g_file_test(directory.c_str(), G_FILE_TEST_IS_DIR)) {
    webkit_web_context_set_web_extensions_directory(context, directory.c_str());
  }
}

bool SharedBytesBroker::take_upload(std::string_view token, std::vector<std::uint8_t>& out) {
  return pool_.take_upload(token, out);
}

std::optional<std::string> SharedBytesBroker::offer_download(std::span<const std::uint8_t> bytes) {
  auto token = pool_.offer_download(bytes);
  if (token) start_trim_timer();
  return token;
}

void SharedBytesBroker::attach(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), this);
}

// Appending to the list duplicates the descriptor: the pool keeps its own, and dropping the list
// here leaves the region open for later transfers.
void SharedBytesBroker::reply_region(WebKitUserMessage* message,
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

gboolean SharedBytesBroker::on_user_message(WebKitWebView*, WebKitUserMessage* message,
                                            gpointer data) {
  auto* self = static_cast<SharedBytesBroker*>(data);
  auto request = shared_bytes::read_request(webkit_user_message_get_name(message),
                                            webkit_user_message_get_parameters(message));
  // FALSE leaves a message with an unknown name to other handlers; a known name with wrong
  // parameters is refused below and counts as handled.
  if (!request) return FALSE;
  if (!*request) {
    reply_refused(message, request->error().message);
    return TRUE;
  }
  shared_bytes::Reply reply = shared_bytes::answer(self->pool_, request->value());
  if (auto* region = std::get_if<shared_bytes::RegionReply>(&reply)) {
    // An upload's region waits for the host to take it; the timer gives up abandoned ones.
    if (std::holds_alternative<shared_bytes::Reserve>(request->value())) self->start_trim_timer();
    self->reply_region(message, region->transfer);
  } else if (auto* refused = std::get_if<shared_bytes::RefusedReply>(&reply)) {
    reply_refused(message, refused->reason);
  } else {
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new(shared_bytes::kDoneReply, nullptr));
  }
  return TRUE;
}

void SharedBytesBroker::start_trim_timer() {
  if (trim_timer_ != 0) return;
  trim_timer_ = g_timeout_add_seconds(5, on_trim_timer, this);
}

gboolean SharedBytesBroker::on_trim_timer(gpointer data) {
  auto* self = static_cast<SharedBytesBroker*>(data);
  const auto now = SharedRegionPool::Clock::now();
  self->pool_.trim(now - kIdleRegionLife, now - kAbandonedTransferLife);
  if (self->pool_.region_count() > 0) return G_SOURCE_CONTINUE;
  // Zeroed so that the next transfer can start a new timer and the destructor does not remove a
  // source that has ended.
  self->trim_timer_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace palvix::shell::gtk

/*
 * Answers a web view's requests for a custom URI scheme by turning each into a WebRequest for a
 * SchemeHandler and the handler's WebResponse into a WebKit answer. A request with a body is first
 * read into memory asynchronously, while one without goes to the handler at once. The handler gets
 * a responder that it may call later, and the request is kept referenced until then. Answers go
 * out as streams, either over bytes held in memory or over a range of an open file through a small
 * GInputStream subclass.
 */
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "base/byte_buffer_pool.h"
#include "host/shell/gtk/gtk_shell.h"

// A stretch of an open file as a stream: `length` bytes from `offset`, read with pread as WebKit
// asks. It is not pollable, so GIO runs each asynchronous read on its own worker threads: a
// stalled disk never stops the main loop.
struct PalvixFileRangeStream {
  GInputStream parent;
  // Owned by the stream, which closes it; -1 means there is none.
  int fd;
  guint64 offset;
  guint64 remaining;
};
struct PalvixFileRangeStreamClass {
  GInputStreamClass parent_class;
};
G_DEFINE_TYPE(PalvixFileRangeStream, palvix_file_range_stream, G_TYPE_INPUT_STREAM)

static gssize palvix_file_range_stream_read(GInputStream* stream, void* buffer, gsize count,
                                            GCancellable* cancellable, GError** error) {
  auto* self = reinterpret_cast<PalvixFileRangeStream*>(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  // Keeps the read inside the range even where the file goes on. With offset 1000 and 300 bytes
  // remaining, a request for 8192 is cut to 300; if pread then returns 200, the next read starts
  // at 1200 with 100 remaining.
  if (count > self->remaining) count = static_cast<gsize>(self->remaining);
  if (count == 0) return 0;
  for (;;) {
    const ssize_t got = ::pread(self->fd, buffer, count, static_cast<off_t>(self->offset));
    if (got >= 0) {
      self->offset += static_cast<guint64>(got);
      // A file that shrank ends the stream early; WebKit sees a short body.
      self->remaining = got == 0 ? 0 : self->remaining - static_cast<guint64>(got);
      return got;
    }
    if (errno == EINTR) continue;
    // Saved first, since the calls that build the error may change errno.
    const int code = errno;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
    return -1;
  }
}

// Can run more than once, on an explicit close and again from finalize. Resetting fd to -1 keeps
// the second run from closing a number that the process has since reused for another file.
static gboolean palvix_file_range_stream_close(GInputStream* stream, GCancellable*, GError**) {
  auto* self = reinterpret_cast<PalvixFileRangeStream*>(stream);
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
  return TRUE;
}

static void palvix_file_range_stream_finalize(GObject* object) {
  palvix_file_range_stream_close(G_INPUT_STREAM(object), nullptr, nullptr);
  G_OBJECT_CLASS(palvix_file_range_stream_parent_class)->finalize(object);
}

static void palvix_file_range_stream_init(PalvixFileRangeStream* self) {
  // GObject zero-fills instances, and 0 is a valid descriptor: without this, a stream dropped
  // before it got its file would close descriptor 0.
  self->fd = -1;
}

static void palvix_file_range_stream_class_init(PalvixFileRangeStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = palvix_file_range_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = palvix_file_range_stream_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = palvix_file_range_stream_close;
}

namespace palvix::shell::gtk {

namespace {

// The body as a stream WebKit reads: the bytes held, or a stretch of an open file read as it
// goes (never the whole file in memory).
GInputStream* body_stream(WebResponse& response, gint64& length) {
  if (response.file_body) {
    // The duplicate lets the stream outlive the response and its own descriptor. Duplicates share
    // one file position, but pread neither uses nor moves it, so several streams can read the same
    // file at once.
    const int fd = ::dup(response.file_body->fd);
    if (fd >= 0) {
      auto* stream = static_cast<PalvixFileRangeStream*>(
          g_object_new(palvix_file_range_stream_get_type(), nullptr));
      stream->fd = fd;
      stream->offset = response.file_body->offset;
      stream->remaining = response.file_body->length;
      length = static_cast<gint64>(response.file_body->length);
      return G_INPUT_STREAM(stream);
    }
    response.status = 500;
  }
  // Moved to the heap so that the GBytes can point at the vector's storage without a copy; the
  // free function runs when the last reference to the bytes goes.
  auto* owned = new std::vector<std::uint8_t>(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) {
        // WebKit has copied the body: its memory serves the next large answer.
        auto* body = static_cast<std::vector<std::uint8_t>*>(p);
        shared_byte_buffers().give_back(std::move(*body));
        delete body;
      },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  length = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);
  return stream;
}

void finish(WebKitURISchemeRequest* request, WebResponse response) {
  gint64 length = 0;
  // Must come before the status is set, because body_stream changes it to 500 when the file
  // descriptor can't be duplicated.
  GInputStream* stream = body_stream(response, length);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(answer, response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& h : response.headers) {
    soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
    // Header names are case-insensitive, so `content-type` matches too. WebKit takes the type
    // through its own setter, besides the header list.
    if (g_ascii_strcasecmp(h.name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer, h.value.c_str());
    }
  }
  // The response takes ownership of the headers.
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
}

// What must survive while a body is read. `request` carries a reference that the responder
// releases, not this struct; `handler` is borrowed.
struct PendingRequest {
  WebKitURISchemeRequest* request;
  SchemeHandler* handler;
  WebRequest web_request;
};

void dispatch(std::unique_ptr<PendingRequest> pending) {
  WebKitURISchemeRequest* request = pending->request;
  SchemeHandler* handler = pending->handler;
  // The responder owns a reference until it answers; it answers at most once.
  auto responder = [request, answered = std::make_shared<bool>(false)](WebResponse response) {
    if (*answered) return;
    *answered = true;
    finish(request, std::move(response));
    g_object_unref(request);
  };
  (*handler)(std::move(pending->web_request), std::move(responder));
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the ownership that on_scheme_request released into the callback's data.
  std::unique_ptr<PendingRequest> pending(static_cast<PendingRequest*>(data));
  GOutputStream* out = G_OUTPUT_STREAM(source);
  GError* error = nullptr;
  g_output_stream_splice_finish(out, result, &error);
  if (error) {
    g_error_free(error);
  } else {
    GMemoryOutputStream* memory = G_MEMORY_OUTPUT_STREAM(out);
    // The data size counts the bytes written, whereas the stream's allocated buffer may be larger.
    const auto size = g_memory_output_stream_get_data_size(memory);
    auto* bytes = static_cast<const std::uint8_t*>(g_memory_output_stream_get_data(memory));
    pending->web_request.body.assign(bytes, bytes + size);
  }
  g_object_unref(out);
  dispatch(std::move(pending));
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto pending = std::make_unique<PendingRequest>();
  // The request is answered after this callback may have returned, so it needs a reference of its
  // own.
  pending->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  pending->handler = static_cast<SchemeHandler*>(data);
  pending->web_request.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  pending->web_request.method = method ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char *name, *value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      pending->web_request.headers.push_back({name, value});
    }
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    dispatch(std::move(pending));
    return;
  }
  // Bodies arrive as a stream (no Content-Length): read it whole before handing the request on.
  GOutputStream* out = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(
      out, body,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                            G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, on_body_read, pending.release());
  // The running splice holds its own reference to the body.
  g_object_unref(body);
}

}  // namespace

// `handler` is passed on as a bare pointer with no destroy function, so it stays the caller's and
// must remain valid at the same address as long as requests can arrive. GtkShell passes the
// address of a std::map value, which doesn't move when other schemes are added.
void register_uri_scheme(WebKitWebContext* context, const std::string& scheme,
                         SchemeHandler* handler) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, handler,
                                         nullptr);
}

}  // namespace palvix::shell::gtk

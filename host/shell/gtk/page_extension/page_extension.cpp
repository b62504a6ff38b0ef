// The page extension: WebKit loads it into the web process. It hands the app's own documents two
// functions that copy large byte arrays out of and into the host's shared-memory regions; each
// copy is granted by the host for one token (shared_bytes_route.cpp). The page never sees the
// region itself: it is mapped only while a copy runs, and wrapping it as an ArrayBuffer would
// not survive the web process anyway.
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "host/shell/gtk/page_extension/shared_bytes_protocol.h"

namespace {

namespace protocol = palvix::shell::gtk::shared_bytes;

// One asked copy, from the page's call until the host's reply has been handled.
struct PendingCopy {
  // The object pointers each hold a reference taken in pending() and dropped by the destructor, so
  // the page, the arrays and both callbacks survive until the host answers.
  WebKitWebPage* page = nullptr;
  JSCValue* bytes = nullptr;  // the target Uint8Array, or the array of source Uint8Arrays
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
  // Bytes to transfer. It stays 0 until claim() or reserve() has checked its arguments, and the
  // reply handlers map and compare against this value.
  guint64 length = 0;

  ~PendingCopy() {
    for (gpointer object : {static_cast<gpointer>(page), static_cast<gpointer>(bytes),
                            static_cast<gpointer>(resolve), static_cast<gpointer>(reject)}) {
      // g_object_unref does not accept null, so fields that were not filled are skipped.
      if (object != nullptr) g_object_unref(object);
    }
  }
};

// Calls a promise's resolve or reject with one argument; whatever it returns is dropped.
void settle(JSCValue* function, JSCValue* value) {
  JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
}

// Rejects the page's promise with a plain string, not an Error object. The copy still belongs to
// the caller, which must return without settling it again.
void fail(PendingCopy& copy, const std::string& reason) {
  JSCValue* error = jsc_value_new_string(jsc_value_get_context(copy.reject),
                                         ("shared-memory transfer failed: " + reason).c_str());
  settle(copy.reject, error);
  g_object_unref(error);
}

std::unique_ptr<PendingCopy> pending(WebKitWebPage* page, JSCValue* bytes, JSCValue* resolve,
                                     JSCValue* reject, guint64 length) {
  auto copy = std::make_unique<PendingCopy>();
  copy->page = WEBKIT_WEB_PAGE(g_object_ref(page));
  copy->bytes = JSC_VALUE(g_object_ref(bytes));
  copy->resolve = JSC_VALUE(g_object_ref(resolve));
  copy->reject = JSC_VALUE(g_object_ref(reject));
  copy->length = length;
  return copy;
}

// The region of a host reply, mapped for `length` bytes; nullptr and `reason` on failure.
void* map_region(WebKitUserMessage* reply, guint64 length, int protection, std::string& reason) {
  // Any reply name other than the region's counts as a refusal. Its "(s)" text becomes the reason,
  // and "refused" stands in when the parameters have another shape.
  if (std::string_view(webkit_user_message_get_name(reply)) != protocol::kRegionReply) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    const char* text = "refused";
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
      // "&s" borrows the text from the reply's parameters, so it is copied into `reason` while the
      // reply is still held.
      g_variant_get(parameters, "(&s)", &text);
    }
    reason = text;
    return nullptr;
  }
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  GError* error = nullptr;
  // g_unix_fd_list_get returns a duplicate descriptor, which this function owns and has to close
  // whether or not the mapping works.
  const int fd = fds ? g_unix_fd_list_get(fds, 0, &error) : -1;
  if (fd < 0) {
    reason = error ? error->message : "no region";
    if (error) g_error_free(error);
    return nullptr;
  }
  struct stat status {};
  void* data = MAP_FAILED;
  // Touching mapped pages beyond the end of the file raises SIGBUS, so a region smaller than
  // `length` is turned down before it is mapped.
  if (::fstat(fd, &status) == 0 && static_cast<guint64>(status.st_size) >= length) {
    // The mapping stays valid after the descriptor is closed; the caller unmaps it with the same
    // length.
    data = ::mmap(nullptr, length, protection, MAP_SHARED | MAP_POPULATE, fd, 0);
  }
  ::close(fd);
  if (data == MAP_FAILED) {
    reason = "the region cannot be mapped";
    return nullptr;
  }
  return data;
}

// Returns a reply the caller must unref, or nullptr once the promise has already been rejected;
// the caller then just returns.
WebKitUserMessage* finish_reply(GObject* source, GAsyncResult* result, PendingCopy& copy) {
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (reply == nullptr) {
    fail(copy, error ? error->message : "no reply");
    if (error) g_error_free(error);
  }
  return reply;
}

// The token and length of a region reply (map_region has checked its name).
const char* reply_token(WebKitUserMessage* reply, guint64* length = nullptr) {
  // The token points into the reply's parameters, so it must be used or copied before the reply is
  // unreferenced. With parameters of another type it stays empty and `*length` is left as it was.
  const char* token = "";
  guint64 ignored = 0;
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(st)"))) {
    g_variant_get(parameters, "(&st)", &token, length ? length : &ignored);
  }
  return token;
}

// Download: copy the claimed region into the page's Uint8Array, then give the region back.
void on_claim_reply(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the ownership that claim() released into the callback data, so each return below
  // frees the copy.
  std::unique_ptr<PendingCopy> copy(static_cast<PendingCopy*>(data));
  WebKitUserMessage* reply = finish_reply(source, result, *copy);
  if (reply == nullptr) return;
  std::string reason;
  guint64 offered = 0;
  reply_token(reply, &offered);
  void* region = nullptr;
  const bool granted =
      std::string_view(webkit_user_message_get_name(reply)) == protocol::kRegionReply;
  // A target of 1000 bytes for a transfer of 1200 fails here without mapping anything, and the
  // region is still given back below.
  if (granted && offered != copy->length) {
    reason = "the target array does not have the transfer's length";
  } else {
    // A refusal also comes through here: map_region returns nullptr and puts the host's text in
    // `reason`.
    region = map_region(reply, copy->length, PROT_READ, reason);
  }
  if (region != nullptr) {
    gsize ignored = 0;
    void* target = jsc_value_typed_array_get_data(copy->bytes, &ignored);
    // The array may have been detached meanwhile.
    if (target != nullptr && jsc_value_typed_array_get_size(copy->bytes) == copy->length) {
      std::memcpy(target, region, copy->length);
    } else {
      reason = "the target array changed";
    }
    ::munmap(region, copy->length);
  }
  // A granted region goes back to the host whether or not the copy worked.
  if (granted) {
    // Sent before the reply is unreferenced because the token is borrowed from it; g_variant_new
    // makes its own copy. No callback is passed, so the promise does not wait for the host's
    // answer.
    webkit_web_page_send_message_to_view(
        copy->page,
        webkit_user_message_new(protocol::kDoneMessage, g_variant_new("(s)", reply_token(reply))),
        nullptr, nullptr, nullptr);
  }
  g_object_unref(reply);
  if (!reason.empty()) return fail(*copy, reason);
  // The promise resolves with the same Uint8Array the page passed in, now filled.
  settle(copy->resolve, copy->bytes);
}

// Upload: copy the page's arrays one after another into the reserved region, then hand the
// page the token that names it.
void on_reserve_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCopy> copy(static_cast<PendingCopy*>(data));
  WebKitUserMessage* reply = finish_reply(source, result, *copy);
  if (reply == nullptr) return;
  std::string reason;
  // mmap rejects a length of zero, so an empty upload goes on without a region, and a null region
  // is an error just for other lengths.
  void* region = copy->length == 0 ? nullptr : map_region(reply, copy->length, PROT_WRITE, reason);
  if (region == nullptr && copy->length != 0) {
    g_object_unref(reply);
    return fail(*copy, reason);
  }
  JSCValue* count = jsc_value_object_get_property(copy->bytes, "length");
  const double parts = jsc_value_is_number(count) ? jsc_value_to_double(count) : 0;
  g_object_unref(count);
  // `at` never exceeds copy->length, so the subtraction below cannot wrap. With a length of 10 and
  // parts of 6 and 5, the first leaves 4, and the second fails before it is copied. With a length
  // of 0 any non-empty part fails the same way, so the null region is never written.
  guint64 at = 0;
  for (guint i = 0; i < parts && reason.empty(); ++i) {
    JSCValue* part = jsc_value_object_get_property_at_index(copy->bytes, i);
    gsize ignored = 0;
    // A typed array without data, such as a detached one, counts as a part of size 0 and is
    // skipped; a value that is no typed array ends the loop with an error.
    void* bytes =
        jsc_value_is_typed_array(part) ? jsc_value_typed_array_get_data(part, &ignored) : nullptr;
    const gsize size = bytes ? jsc_value_typed_array_get_size(part) : 0;
    if (bytes == nullptr && !jsc_value_is_typed_array(part)) {
      reason = "a part is not a typed array";
    } else if (size > copy->length - at) {
      reason = "the parts are longer than the reservation";
    } else if (size > 0) {
      std::memcpy(static_cast<guint8*>(region) + at, bytes, size);
      at += size;
    }
    g_object_unref(part);
  }
  // The parts must fill the reservation exactly, or the host would be handed a token for a region
  // whose tail was never written.
  if (reason.empty() && at != copy->length) reason = "the parts are shorter than the reservation";
  if (region != nullptr) ::munmap(region, copy->length);
  if (!reason.empty()) {
    g_object_unref(reply);
    return fail(*copy, reason);
  }
  // The new JavaScript string copies the token, so the reply can be released before the promise is
  // settled.
  JSCValue* token = jsc_value_new_string(jsc_value_get_context(copy->resolve), reply_token(reply));
  g_object_unref(reply);
  settle(copy->resolve, token);
  g_object_unref(token);
}

bool callable(JSCValue* resolve, JSCValue* reject) {
  return jsc_value_is_function(resolve) && jsc_value_is_function(reject);
}

// claim(token, target, resolve, reject)
void claim(JSCValue* token, JSCValue* target, JSCValue* resolve, JSCValue* reject, gpointer page) {
  // Without both callbacks there is no way to report a result, so the call ends silently.
  if (!callable(resolve, reject)) return;
  // Made before the arguments are checked so that fail() has a reject function to call; the length
  // follows once the target is known to be a typed array.
  auto copy = pending(WEBKIT_WEB_PAGE(page), target, resolve, reject, 0);
  if (!jsc_value_is_string(token) || !jsc_value_is_typed_array(target) ||
      jsc_value_typed_array_get_type(target) != JSC_TYPED_ARRAY_UINT8) {
    return fail(*copy, "expected a token and a Uint8Array");
  }
  copy->length = jsc_value_typed_array_get_size(target);
  char* text = jsc_value_to_string(token);
  // release() hands the copy to on_claim_reply, which deletes it. The message holds its own copy
  // of the token, so `text` can be freed right after.
  webkit_web_page_send_message_to_view(
      WEBKIT_WEB_PAGE(page),
      webkit_user_message_new(protocol::kClaimMessage, g_variant_new("(s)", text)), nullptr,
      on_claim_reply, copy.release());
  g_free(text);
}

// reserve(parts, length, resolve, reject)
void reserve(JSCValue* parts, JSCValue* length, JSCValue* resolve, JSCValue* reject,
             gpointer page) {
  if (!callable(resolve, reject)) return;
  auto copy = pending(WEBKIT_WEB_PAGE(page), parts, resolve, reject, 0);
  // A value that is not a number becomes -1 and fails the range check. `!(total >= 0)` also
  // catches NaN, the floor comparison catches fractions such as 1.5, and the upper bound, 2^53 -
  // 1, catches infinity and keeps the cast to guint64 exact.
  const double total = jsc_value_is_number(length) ? jsc_value_to_double(length) : -1;
  if (!jsc_value_is_array(parts) || !(total >= 0) || total != std::floor(total) ||
      total > 9007199254740991.0) {
    return fail(*copy, "expected an array of Uint8Arrays and their length");
  }
  copy->length = static_cast<guint64>(total);
  WebKitUserMessage* message =
      webkit_user_message_new(protocol::kReserveMessage, g_variant_new("(t)", copy->length));
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), message, nullptr, on_reserve_reply,
                                       copy.release());
}

// The function holds a reference to the page, released when the function is destroyed, and passes
// the page as the callback's last argument. All four parameters arrive as untyped values, so
// claim() and reserve() check them themselves.
JSCValue* native_function(JSCContext* context, const char* name, GCallback callback,
                          WebKitWebPage* page) {
  return jsc_value_new_function(context, name, callback, g_object_ref(page), g_object_unref,
                                G_TYPE_NONE, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                JSC_TYPE_VALUE);
}

bool is_app_document(const char* uri) {
  if (uri == nullptr) return false;
  const std::string_view text = uri;
  const std::string_view origin = protocol::kPageOrigin;
  return text == origin ||
         (text.starts_with(origin) && text.size() > origin.size() &&
          std::string_view("/?#").find(text[origin.size()]) != std::string_view::npos);
}

// WebKit emits this signal whenever a frame gets a fresh window object, so every new document
// needs its own installation. Subframes are skipped even when they show the app's origin.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !is_app_document(webkit_frame_get_uri(frame))) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  // The script is a parenthesised function expression, so evaluating it yields the installer
  // without running it. The installer wraps the callback-style functions in promises; the property
  // is neither writable nor enumerable, but `configurable` lets page scripts delete it.
  const std::string install = std::string(R"JS((function (claim, reserve) {
    const hook = Object.freeze({
      receive: (token, target) =>
        new Promise((resolve, reject) => claim(token, target, resolve, reject)),
      send: (parts, length) =>
        new Promise((resolve, reject) => reserve(parts, length, resolve, reject)),
    });
    Object.defineProperty(window, ")JS") +
                              protocol::kPageHookName +
                              R"JS(", { value: hook, configurable: true });
  }))JS";
  JSCValue* installer = jsc_context_evaluate(context, install.c_str(), -1);
  JSCValue* claim_function = native_function(context, "claim", G_CALLBACK(claim), page);
  JSCValue* reserve_function = native_function(context, "reserve", G_CALLBACK(reserve), page);
  JSCValue* result = jsc_value_function_call(installer, JSC_TYPE_VALUE, claim_function,
                                             JSC_TYPE_VALUE, reserve_function, G_TYPE_NONE);
  // Drops just the native handles; the hook's closures keep both functions alive inside the page.
  for (JSCValue* value : {result, reserve_function, claim_function, installer}) {
    if (value != nullptr) g_object_unref(value);
  }
  g_object_unref(context);
}

}  // namespace

// WebKit finds this entry point by its exact name when it loads the module, hence the C linkage
// and the export.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/shell/gtk/shared_region_pool.h"
#include "host/shell/shell.h"

namespace palvix::shell::gtk {

// The fast route for large byte arrays between the bridge and the page: the page extension
// (libpalvix-page-extension.so, loaded into the web process) copies them to and from a
// shared-memory region, and the bridge requests carry only the transfer's one-time token.
// Without the extension, or for small arrays, the bytes stay in the request and answer bodies.
class SharedBytesRoute {
 public:
  SharedBytesRoute() = default;
  SharedBytesRoute(const SharedBytesRoute&) = delete;
  SharedBytesRoute& operator=(const SharedBytesRoute&) = delete;
  ~SharedBytesRoute();

  // Lets WebKit load the page extension from `directory`, when there is one.
  void load_page_extension(WebKitWebContext* context, const std::string& directory);
  // The bridge scheme's handler with the route in front of it.
  SchemeHandler wrap(SchemeHandler bridge_handler);
  // Answers the extension's messages from this view's pages.
  void attach(WebKitWebView* view);

 private:
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static gboolean on_trim_timer(gpointer self);
  void take_upload(WebRequest& request);
  WebResponse offer_download(WebResponse response);
  void reply_region(WebKitUserMessage* message, const SharedRegionPool::Transfer& transfer);
  void start_trim_timer();

  SharedRegionPool pool_;
  guint trim_timer_ = 0;
};

}  // namespace palvix::shell::gtk

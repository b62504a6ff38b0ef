#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "base/shared_bytes_store.h"
#include "host/shell/gtk/shared_region_pool.h"

namespace palvix::shell::gtk {

// The host side of the page extension (libpalvix-page-extension.so, loaded into the web
// process): it grants the extension shared-memory regions by one-time token, so large byte
// arrays are copied rather than carried in request and answer bodies. Regions idle for a while
// are closed again.
class SharedBytesBroker final : public SharedBytesStore {
 public:
  SharedBytesBroker() = default;
  SharedBytesBroker(const SharedBytesBroker&) = delete;
  SharedBytesBroker& operator=(const SharedBytesBroker&) = delete;
  ~SharedBytesBroker() override;

  // Lets WebKit load the page extension from `directory`, when there is one.
  void load_page_extension(WebKitWebContext* context, const std::string& directory);
  // Answers the extension's messages from this view's pages.
  void attach(WebKitWebView* view);

  bool take_upload(std::string_view token, std::vector<std::uint8_t>& out) override;
  std::optional<std::string> offer_download(std::span<const std::uint8_t> bytes) override;

 private:
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static gboolean on_trim_timer(gpointer self);
  void reply_region(WebKitUserMessage* message, const SharedRegionPool::Transfer& transfer);
  void start_trim_timer();

  SharedRegionPool pool_;
  guint trim_timer_ = 0;
};

}  // namespace palvix::shell::gtk

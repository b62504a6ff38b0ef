#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace palvix::shell::gtk {

// Where the page's preview frame is, in the page view's coordinates, and what it shows.
struct PreviewPlacement {
  std::string src;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // False while something of the page lies over the frame (a dialog, the settings card) or the
  // frame is out of sight.
  bool shown = false;
  // Whether the frame has the keyboard focus, as after Tab onto it.
  bool focused = false;
};

// Shows the file the page previews in a web view of its own, laid over the page's preview frame,
// which itself does not load it (the window's guard refuses that load and reports it here).
// WebKit's PDF viewer leaves memory behind in the web process for every document it shows, which
// the process never hands back while it runs; a view made per file has a process of its own that
// ends with it, so all of that goes back to the system when the preview moves on.
class PreviewOverlay {
 public:
  // `overlay` holds `page` as its main child; the preview view is laid over it where the page's
  // script (preview_placement_script) posts to `handler_name` of the page's content manager.
  PreviewOverlay(GtkOverlay* overlay, WebKitWebView* page, WebKitWebContext* context,
                 const char* handler_name, bool controlled_by_automation);
  PreviewOverlay(const PreviewOverlay&) = delete;
  PreviewOverlay& operator=(const PreviewOverlay&) = delete;
  ~PreviewOverlay();

  // What the page reports of its frame; a new file gets a new view.
  void place(PreviewPlacement placement);
  // The page's frame asked to show `uri` (one that shows() names) and was refused.
  void frame_wants(std::string uri);
  // The page went (a reload, the window closing): its preview goes with it.
  void clear();

  // The view that shows the preview now, or null.
  WebKitWebView* view() const { return view_; }

  // Whether the overlay shows `uri` rather than the page's frame.
  static bool shows(std::string_view uri);

 private:
  static void on_placement(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer self);
  static void on_page_load(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_preview_load(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_child_position(GtkOverlay* overlay, GtkWidget* widget,
                                    GdkRectangle* allocation, gpointer self);
  WebKitWebView* make_view();
  void update();
  void open(const std::string& src);
  void close_view();
  static gboolean on_spare_timer(gpointer self);
  void drop_spare();

  GtkOverlay* overlay_;
  WebKitWebView* page_;
  WebKitWebContext* context_;
  bool controlled_by_automation_;
  WebKitWebView* view_ = nullptr;
  // The next preview's view, its web process already started.
  WebKitWebView* spare_ = nullptr;
  guint spare_timer_ = 0;
  // Files shown since the page started.
  int files_shown_ = 0;
  // What the frame last asked to show.
  std::string wanted_;
  // The URL the view may show: the guard refuses any other main document.
  std::string shown_uri_;
  PreviewPlacement placement_;
};

// The own-world page script that reports the preview frame's placement to `handler_name`.
std::string preview_placement_script(const std::string& handler_name);

// Reads a placement the script posted; false for anything else.
bool read_preview_placement(JSCValue* value, PreviewPlacement& out);

}  // namespace palvix::shell::gtk

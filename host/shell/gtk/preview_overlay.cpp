#include "host/shell/gtk/preview_overlay.h"

#include <cmath>
#include <utility>

#include "host/shell/gtk/gtk_shell.h"

namespace palvix::shell::gtk {

namespace {

// What the page's frame would show with the web view's PDF viewer: a file on disk, from the
// host's scheme, or a file the page handed over, from the document of the frame's own origin.
constexpr std::string_view kHostFileScheme = "palvix-pdf:";
constexpr std::string_view kFramePages = "palvix-preview://frame/";
constexpr std::string_view kHandedFileDocument = "/document";
const std::string kNothing;
// How long the next file's view waits once nothing is shown.
constexpr guint kSpareKeptSeconds = 3;

// Whether `uri` is the document the frame of `src` shows.
bool belongs(const std::string& uri, const std::string& src) {
  if (uri.empty() || src.empty()) return false;
  return uri == src || uri == src + std::string(kHandedFileDocument);
}

// The preview frame's background, shown until the viewer paints.
constexpr GdkRGBA kPreviewBackground = {0xfa / 255.0, 0xfa / 255.0, 0xfa / 255.0, 1};

// Runs in the app's own script world of the page: measures the frame whenever the page may have
// moved, resized or covered it (at most once a frame) and posts what changed.
constexpr std::string_view kScriptStart = R"js((() => {
"use strict";
const handler = window.webkit.messageHandlers[)js";
constexpr std::string_view kScriptEnd = R"js(];
let last = "";
let queued = false;
// Something of the page lies over the frame where a point of it hits another element.
const covered = (frame, left, top, width, height) => {
  for (const fx of [0.02, 0.5, 0.98]) {
    for (const fy of [0.02, 0.5, 0.98]) {
      if (document.elementFromPoint(left + width * fx, top + height * fy) !== frame) return true;
    }
  }
  return false;
};
const measure = () => {
  queued = false;
  const frame = document.querySelector("iframe.pdf-preview");
  let placement = { src: "", x: 0, y: 0, width: 0, height: 0, shown: false, focused: false };
  if (frame) {
    const box = frame.getBoundingClientRect();
    const left = box.left + frame.clientLeft;
    const top = box.top + frame.clientTop;
    const right = Math.min(innerWidth, left + frame.clientWidth);
    const bottom = Math.min(innerHeight, top + frame.clientHeight);
    const x = Math.max(0, left);
    const y = Math.max(0, top);
    const inSight = right - x >= 1 && bottom - y >= 1;
    placement = {
      src: frame.src,
      x: Math.round(x),
      y: Math.round(y),
      width: Math.max(0, Math.round(right - x)),
      height: Math.max(0, Math.round(bottom - y)),
      shown: inSight && !covered(frame, x, y, right - x, bottom - y),
      focused: document.activeElement === frame && document.hasFocus(),
    };
  }
  const text = JSON.stringify(placement);
  if (text === last) return;
  last = text;
  handler.postMessage(placement);
};
const queue = () => {
  if (queued) return;
  queued = true;
  requestAnimationFrame(measure);
};
new MutationObserver(queue).observe(document, { subtree: true, childList: true, attributes: true });
addEventListener("resize", queue);
addEventListener("scroll", queue, true);
addEventListener("focus", queue, true);
addEventListener("blur", queue, true);
queue();
})();
)js";

std::string string_member(JSCValue* object, const char* name, bool& ok) {
  JSCValue* member = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(member)) {
    char* value = jsc_value_to_string(member);
    text = value ? value : "";
    g_free(value);
  } else {
    ok = false;
  }
  g_object_unref(member);
  return text;
}

int int_member(JSCValue* object, const char* name, bool& ok) {
  JSCValue* member = jsc_value_object_get_property(object, name);
  int number = 0;
  if (jsc_value_is_number(member)) {
    const double value = jsc_value_to_double(member);
    if (std::isfinite(value) && value >= 0 && value <= 100000) {
      number = static_cast<int>(value);
    } else {
      ok = false;
    }
  } else {
    ok = false;
  }
  g_object_unref(member);
  return number;
}

bool bool_member(JSCValue* object, const char* name, bool& ok) {
  JSCValue* member = jsc_value_object_get_property(object, name);
  const bool is_boolean = jsc_value_is_boolean(member);
  const bool value = is_boolean && jsc_value_to_boolean(member);
  if (!is_boolean) ok = false;
  g_object_unref(member);
  return value;
}

}  // namespace

std::string preview_placement_script(const std::string& handler_name) {
  std::string script(kScriptStart);
  script.append("\"").append(handler_name).append("\"").append(kScriptEnd);
  return script;
}

bool read_preview_placement(JSCValue* value, PreviewPlacement& out) {
  if (!jsc_value_is_object(value)) return false;
  bool ok = true;
  PreviewPlacement placement;
  placement.src = string_member(value, "src", ok);
  placement.x = int_member(value, "x", ok);
  placement.y = int_member(value, "y", ok);
  placement.width = int_member(value, "width", ok);
  placement.height = int_member(value, "height", ok);
  placement.shown = bool_member(value, "shown", ok);
  placement.focused = bool_member(value, "focused", ok);
  if (ok) out = std::move(placement);
  return ok;
}

bool PreviewOverlay::shows(std::string_view uri) {
  return uri.starts_with(kHostFileScheme) ||
         (uri.starts_with(kFramePages) && uri.ends_with(kHandedFileDocument));
}

PreviewOverlay::PreviewOverlay(GtkOverlay* overlay, WebKitWebView* page, WebKitWebContext* context,
                               const char* handler_name, bool controlled_by_automation)
    : overlay_(overlay),
      page_(page),
      context_(context),
      controlled_by_automation_(controlled_by_automation) {
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(on_child_position), this);
  const std::string signal = std::string("script-message-received::") + handler_name;
  g_signal_connect(webkit_web_view_get_user_content_manager(page_), signal.c_str(),
                   G_CALLBACK(on_placement), this);
  g_signal_connect(page_, "load-changed", G_CALLBACK(on_page_load), this);
}

PreviewOverlay::~PreviewOverlay() {
  // The window goes with its children; none of their signals may reach this afterwards.
  g_signal_handlers_disconnect_by_data(overlay_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(page_), this);
  g_signal_handlers_disconnect_by_data(page_, this);
  for (WebKitWebView* view : {view_, spare_}) {
    if (view) g_signal_handlers_disconnect_by_data(view, this);
  }
  if (spare_timer_) g_source_remove(spare_timer_);
}

void PreviewOverlay::on_placement(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                  gpointer self) {
  PreviewPlacement placement;
  if (read_preview_placement(webkit_javascript_result_get_js_value(result), placement)) {
    static_cast<PreviewOverlay*>(self)->place(std::move(placement));
  }
}

// A new page starts without a preview; the old one's goes.
void PreviewOverlay::on_page_load(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_STARTED) static_cast<PreviewOverlay*>(self)->clear();
}

gboolean PreviewOverlay::on_child_position(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation,
                                           gpointer data) {
  auto* self = static_cast<PreviewOverlay*>(data);
  if (widget != GTK_WIDGET(self->view_)) return FALSE;
  // The page's coordinates are its CSS pixels; the view is scaled by the page's zoom.
  const double zoom = webkit_web_view_get_zoom_level(self->page_);
  allocation->x = static_cast<int>(std::lround(self->placement_.x * zoom));
  allocation->y = static_cast<int>(std::lround(self->placement_.y * zoom));
  allocation->width = std::max(1, static_cast<int>(std::lround(self->placement_.width * zoom)));
  allocation->height = std::max(1, static_cast<int>(std::lround(self->placement_.height * zoom)));
  return TRUE;
}

void PreviewOverlay::place(PreviewPlacement placement) {
  const bool focus_arrives = placement.focused && !placement_.focused;
  placement_ = std::move(placement);
  update();
  // Tab onto the page's frame: the keys go to the viewer that shows the file.
  if (focus_arrives && view_ && gtk_widget_get_visible(GTK_WIDGET(view_))) {
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
}

void PreviewOverlay::frame_wants(std::string uri) {
  wanted_ = std::move(uri);
  update();
}

void PreviewOverlay::clear() {
  placement_ = PreviewPlacement{};
  wanted_.clear();
  files_shown_ = 0;
  close_view();
  drop_spare();
}

gboolean PreviewOverlay::on_spare_timer(gpointer data) {
  auto* self = static_cast<PreviewOverlay*>(data);
  self->spare_timer_ = 0;
  if (!self->view_) self->drop_spare();
  return G_SOURCE_REMOVE;
}

void PreviewOverlay::drop_spare() {
  if (spare_timer_) g_source_remove(spare_timer_);
  spare_timer_ = 0;
  if (!spare_) return;
  g_signal_handlers_disconnect_by_data(spare_, this);
  gtk_widget_destroy(GTK_WIDGET(spare_));
  spare_ = nullptr;
}

// The view shows what the frame asked for while the frame is still the one that asked; the two
// reports come in either order.
void PreviewOverlay::update() {
  const std::string& target = belongs(wanted_, placement_.src) ? wanted_ : kNothing;
  if (target != shown_uri_) {
    close_view();
    if (!target.empty()) open(target);
  }
  // Nothing shown for a while (not just between two files): no process waits for a next file.
  if (target.empty() && spare_ && !spare_timer_) {
    spare_timer_ = g_timeout_add_seconds(kSpareKeptSeconds, on_spare_timer, this);
  }
  if (!view_) return;
  const bool shown = placement_.shown && placement_.width > 0 && placement_.height > 0;
  gtk_widget_set_visible(GTK_WIDGET(view_), shown);
  gtk_widget_queue_resize(GTK_WIDGET(overlay_));
}

WebKitWebView* PreviewOverlay::make_view() {
  // Not related to the page's view, so WebKit gives it a web process of its own.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
      "is-controlled-by-automation", controlled_by_automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);  // the viewer is a script
  webkit_settings_set_hardware_acceleration_policy(
      settings,
      webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(page_)));
  webkit_web_view_set_background_color(view, &kPreviewBackground);
  guard_preview_navigation(view, shown_uri_);
  // Drops over the preview land nowhere, as over any part of the page but its drop zone.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  gtk_overlay_add_overlay(overlay_, GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_preview_load), this);
  return view;
}

// Once the user moves from file to file, the next file's view is made (and its web process
// started) as soon as a preview has loaded, so that showing another file does not wait for a
// process to start (about a fifth of a second here). A window that shows one file keeps no such
// process (~150 MB resident, ~55 MB of its own).
void PreviewOverlay::on_preview_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<PreviewOverlay*>(data);
  if (event != WEBKIT_LOAD_FINISHED || view != self->view_ || self->spare_) return;
  if (self->files_shown_ < 2) return;
  self->spare_ = self->make_view();
  webkit_web_view_load_uri(self->spare_, "about:blank");
}

void PreviewOverlay::open(const std::string& src) {
  ++files_shown_;
  shown_uri_ = src;
  view_ = spare_ ? spare_ : make_view();
  spare_ = nullptr;
  webkit_web_view_load_uri(view_, src.c_str());
}

void PreviewOverlay::close_view() {
  if (!view_) return;
  const bool had_focus = gtk_widget_has_focus(GTK_WIDGET(view_));
  // Destroying the view ends its web process, and with it all the viewer kept.
  gtk_widget_destroy(GTK_WIDGET(view_));
  view_ = nullptr;
  shown_uri_.clear();
  if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(page_));
}

}  // namespace palvix::shell::gtk

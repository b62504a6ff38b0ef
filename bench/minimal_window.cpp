// The start-up anchor: one GTK window with one web view that loads a static page, and nothing
// else. Under WebDriver (WEBKIT_INSPECTOR_SERVER set) it lets the session drive that view.
// Usage: palvix-bench-minimal-window URL [ignored WebDriver arguments...]
// With PALVIX_BENCH_LIKE_APP set it is configured as the app's window is (no browser caches; no
// compositing without a GPU render node): the anchor of the memory that comes back.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

WebKitWebView* main_view = nullptr;

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) {
  return main_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Palvix");  // the name the harness asks for
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    found = found || g_str_has_prefix(name, "renderD");
  g_dir_close(dir);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: %s URL\n", argv[0]);
    return 2;
  }
  const char* url = argv[1];
  gtk_init(nullptr, nullptr);

  WebKitWebContext* context = webkit_web_context_new();
  const bool like_app = g_getenv("PALVIX_BENCH_LIKE_APP") != nullptr;
  if (like_app) webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const bool automated = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  if (automated) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "is-controlled-by-automation", automated, nullptr));

  if (like_app && !has_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(main_view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1800, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(main_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect_swapped(main_view, "close", G_CALLBACK(gtk_widget_destroy), window);
  webkit_web_view_load_uri(main_view, url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

#include "host/shell/gtk/gtk_shell.h"

namespace palvix::shell::gtk {

#ifdef PALVIX_TEST_BUILD

namespace {

struct AutomationState {
  std::string app_name;
  std::function<WebKitWebView*()> main_view;
};

// Answers with whatever main_view returns; no new view is made for the session.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<AutomationState*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* state = static_cast<AutomationState*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state->app_name.c_str());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  // The session keeps its own reference to the info, so this one is released.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), state);
}

}  // namespace

// WebKitWebDriver starts the app with WEBKIT_INSPECTOR_SERVER set.
bool automation_requested() {
  return g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
}

void prepare_automation(WebKitWebContext* context, const std::string& app_name,
                        std::function<WebKitWebView*()> main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto* state = new AutomationState{app_name, std::move(main_view)};  // lives for the run
  // Both signal handlers get this raw pointer, so it must stay valid while either can fire.
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), state);
}

#else

bool automation_requested() {
  return false;
}
void prepare_automation(WebKitWebContext*, const std::string&, std::function<WebKitWebView*()>) {}

#endif

}  // namespace palvix::shell::gtk

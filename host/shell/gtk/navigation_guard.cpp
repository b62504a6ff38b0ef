// Keeps the window on the app's own documents: a link, a script or a dropped file cannot make
// the main frame show anything else (the host's page scripts and the bridge belong to the app's
// origin alone). Links the user follows to the web or to mail open in the desktop's application.
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "base/test_switches.h"
#include "host/shell/gtk/gtk_shell.h"
#include "host/shell/gtk/preview_overlay.h"
#include "host/shell/navigation_policy.h"

namespace palvix::shell::gtk {

namespace {

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

#ifdef PALVIX_TEST_BUILD
// Tests read what was refused or would have opened; nothing starts on the test machine.
bool logged_for_tests(std::string_view what, const std::string& uri) {
  const char* log = g_getenv(test_switches::kNavigationLog);
  if (log) std::ofstream(log, std::ios::app) << what << ' ' << uri << '\n';
  return log && what == "opened";
}
bool main_frame_anywhere() {
  return g_getenv(test_switches::kMainFrameAnywhere) != nullptr;
}
#else
bool logged_for_tests(std::string_view, const std::string&) {
  return false;
}
bool main_frame_anywhere() {
  return false;
}
#endif

void refuse(WebKitPolicyDecision* decision, const std::string& uri) {
  logged_for_tests("refused", uri);
  webkit_policy_decision_ignore(decision);
}

void open_outside(WebKitWebView* view, const std::string& uri) {
  if (logged_for_tests("opened", uri)) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri.c_str(),
                              GDK_CURRENT_TIME, &error)) {
    // No application for the address: the link does nothing, as in a browser without one.
    g_error_free(error);
  }
}

// The page's view: its origin, and where the documents go that the preview shows in a view of
// its own.
struct PageGuard {
  const std::string& app_origin;
  ShownElsewhere shown_elsewhere;
};

// `page` is null for the preview's own view.
gboolean decide_navigation_action(WebKitWebView* view, WebKitPolicyDecision* decision,
                                  const PageGuard* page, bool new_window) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(webkit_navigation_action_get_request(action));
  const bool followed_link =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action);
  const NavigationVerdict verdict =
      decide_navigation(uri, followed_link, page ? page->app_origin : std::string());
  if (verdict == NavigationVerdict::kOpenOutside) {
    open_outside(view, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A PDF the preview shows loads in the preview's own view, never in the page's frame.
  if (verdict == NavigationVerdict::kAllow && page && PreviewOverlay::shows(uri)) {
    refuse(decision, uri);
    if (!new_window) page->shown_elsewhere(uri);
    return TRUE;
  }
  // The app opens no second window of its own.
  if (verdict == NavigationVerdict::kAllow && !new_window) return FALSE;
  if (!new_window && main_frame_anywhere()) return FALSE;
  refuse(decision, uri);
  return TRUE;
}

gboolean decide_response(WebKitPolicyDecision* decision, const std::string& app_origin) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
  if (may_become_main_document(uri, app_origin) || main_frame_anywhere()) return FALSE;
  // The app's document stays; the other one never replaces it.
  refuse(decision, uri);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto* page = static_cast<const PageGuard*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return decide_navigation_action(view, decision, page, false);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return decide_navigation_action(view, decision, page, true);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(decision, page->app_origin);
    default:
      return FALSE;
  }
}

// The preview's own view: its main frame shows the one file it was made for, and the viewer's
// frames what a preview frame may show; links open outside as in the page.
gboolean on_decide_preview_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) {
  const std::string& shown_uri = *static_cast<const std::string*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return decide_navigation_action(view, decision, nullptr, false);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return decide_navigation_action(view, decision, nullptr, true);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
      if (!shown_uri.empty() && uri == shown_uri) return FALSE;
      refuse(decision, uri);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

void guard_preview_navigation(WebKitWebView* view, const std::string& shown_uri) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_preview_policy),
                   const_cast<std::string*>(&shown_uri));
}

void guard_navigation(WebKitWebView* view, const std::string& app_origin,
                      ShownElsewhere shown_elsewhere) {
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy),
      new PageGuard{app_origin, std::move(shown_elsewhere)},
      +[](gpointer data, GClosure*) { delete static_cast<PageGuard*>(data); }, GConnectFlags(0));
}

}  // namespace palvix::shell::gtk

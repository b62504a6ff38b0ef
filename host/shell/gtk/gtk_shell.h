#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/shell/gtk/preview_overlay.h"
#include "host/shell/gtk/shared_bytes_broker.h"
#include "host/shell/shell.h"

namespace palvix::shell::gtk {

class GtkShell final : public Shell {
 public:
  explicit GtkShell(const ShellOptions& options);
  ~GtkShell() override;

  void register_scheme(const std::string& scheme, SchemeHandler handler) override;
  void add_page_script(std::string script) override;
  void add_own_world_page_script(std::string script) override;
  void set_script_message_handler(const std::string& name, ScriptMessageHandler handler) override;
  void set_menu(const Menu& menu, const AboutInfo& about) override;
  void set_files_opened_handler(FilesOpenedHandler handler) override;
  void set_page_gone_handler(PageGoneHandler handler) override { page_gone_ = std::move(handler); }
  int run(std::function<void()> on_ready) override;
  Status create_window(const WindowSpec& window_spec) override;
  void evaluate_script(const std::string& window_label, const std::string& script) override;
  void request_exit(int code) override;
  commands::FileDialogs& file_dialogs() override { return *dialogs_; }
  SharedBytesStore* shared_bytes() override { return &shared_bytes_broker_; }
  void post_to_main(std::function<void()> task) override;
  std::string application_name() const override;

 private:
  struct Window {
    GtkWidget* window;
    WebKitWebView* view;
    std::unique_ptr<PreviewOverlay> preview;
  };

  static void on_startup(GtkApplication* app, gpointer self);
  static void on_activate(GtkApplication* app, gpointer self);
  static void on_open(GtkApplication* app, GFile** files, gint count, gchar* hint, gpointer self);
  void become_ready();
  static void on_window_destroy(GtkWidget* widget, gpointer self);
  void install_actions(GtkWindow* window);
  void watch_page_lifetime(GtkWidget* window, WebKitWebView* view);
  void make_web_context(const std::string& main_label);
  WebKitUserContentManager* make_user_content();
  WebKitWebView* make_web_view();
  GtkWidget* make_window(const WindowSpec& window_spec, GtkWidget* content, WebKitWebView* view);
  WebKitWebView* focused_view() const;
  GtkWindow* main_window() const;

  ShellOptions options_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::map<std::string, SchemeHandler> schemes_;
  // Large byte arrays through the page extension's shared memory.
  SharedBytesBroker shared_bytes_broker_;
  std::vector<std::string> page_scripts_;
  std::vector<std::string> own_world_page_scripts_;
  std::string message_handler_name_;
  ScriptMessageHandler message_handler_;
  std::map<std::string, Window> windows_;
  std::function<void()> on_ready_;
  bool ready_ = false;
  FilesOpenedHandler files_opened_;
  PageGoneHandler page_gone_;
  std::unique_ptr<commands::FileDialogs> dialogs_;
  Menu menu_;
  AboutInfo about_;
  int exit_code_ = 0;
  bool exit_requested_ = false;
};

// The folder picker and save dialog: GTK's native choosers, or, in a test build, the scripted
// chooser that tests answer.
std::unique_ptr<commands::FileDialogs> make_file_dialogs();

// Registers a URI scheme on the context that forwards requests (with their bodies) to `handler`.
void register_uri_scheme(WebKitWebContext* context, const std::string& scheme,
                         SchemeHandler* handler);

// Builds the menu bar model with actions and accelerators.
GMenuModel* build_menu_model(GtkApplication* app, const Menu& menu);
// The action behind a menu item; nothing where Linux has no counterpart.
std::optional<std::string> menu_action_name(StandardAction action);
// The toolkit's text for the keys of a menu item (`action`) or of the page.
std::string gtk_accelerator(const Accelerator& keys, std::optional<StandardAction> action);

// The Help menu's windows, above `parent` (may be null).
void show_about_dialog(GtkWindow* parent, const AboutInfo& about);
void show_shortcuts_window(GtkWindow* parent, const std::vector<ShortcutGroup>& groups);

// Called with a document the page's preview frame asked for and that the preview shows in a
// view of its own instead.
using ShownElsewhere = std::function<void(const std::string& uri)>;
// Holds the view's main frame to documents of `app_origin` and opens followed web links outside;
// `app_origin` must outlive the view.
void guard_navigation(WebKitWebView* view, const std::string& app_origin,
                      ShownElsewhere shown_elsewhere);
// Holds the preview's own view to `shown_uri` and the viewer's frames; `shown_uri` must outlive
// the view.
void guard_preview_navigation(WebKitWebView* view, const std::string& shown_uri);

// Test builds let WebDriver drive the window; release builds never do.
void prepare_automation(WebKitWebContext* context, const std::string& app_name,
                        std::function<WebKitWebView*()> main_view);
bool automation_requested();

}  // namespace palvix::shell::gtk

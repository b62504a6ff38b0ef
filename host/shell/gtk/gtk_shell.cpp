#include "host/shell/gtk/gtk_shell.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <utility>

#include "base/test_switches.h"
#include "host/shell/navigation_policy.h"

namespace palvix::shell::gtk {

namespace {

// The script world of the host's own page scripts; the page's scripts run in the default one.
constexpr const char* kOwnScriptWorld = "palvix";

GtkShell* self_of(gpointer data) {
  return static_cast<GtkShell*>(data);
}

// Whether the machine has a GPU that WebKit can draw with: a DRM render node. Without one
// WebKit composites through software GL (Mesa's llvmpipe), which on these machines took more CPU
// than the PDF work of a job for every repaint, and kept redrawing an idle preview.
bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

// Paints without compositing where only software GL would do it; a GPU keeps WebKit's default.
void choose_acceleration(WebKitSettings* settings) {
  if (!has_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

// The web process's memory policy. Each preview leaves behind memory that WebKit frees only under
// memory pressure (dropped caches, collected garbage, heap pages handed back), and by default that
// starts only at a third and a half of the RAM (1 and 1.5 GB here), so one window held hundreds
// of MB more with every few hundred files shown. These limits start that release a little above
// what the window holds idle, and never end the page's process.
constexpr guint kWebProcessMemoryLimitMb = 800;
constexpr double kReleaseCachesAbove = 0.4;       // of the limit: caches and other spare memory
constexpr double kReleaseEverythingAbove = 0.55;  // of the limit: also code and collected garbage
constexpr double kMemoryPollSeconds = 5;

WebKitWebContext* new_web_context() {
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, kWebProcessMemoryLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(memory, kReleaseCachesAbove);
  webkit_memory_pressure_settings_set_strict_threshold(memory, kReleaseEverythingAbove);
  webkit_memory_pressure_settings_set_kill_threshold(memory, 0);
  webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  return context;
}

// A relay message: {origin, message}, both strings; the origin is that of the document that
// posted it, read in the host's own script world. Anything else is dropped.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* handler = static_cast<ScriptMessageHandler*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(value)) return;
  std::string members[2];
  const char* names[2] = {"origin", "message"};
  for (int i = 0; i < 2; ++i) {
    JSCValue* member = jsc_value_object_get_property(value, names[i]);
    const bool is_text = jsc_value_is_string(member);
    char* text = is_text ? jsc_value_to_string(member) : nullptr;
    g_object_unref(member);
    if (!text) return;
    members[i] = text;
    g_free(text);
  }
  (*handler)(std::move(members[1]), std::move(members[0]));
}

// The host's page scripts, admitted to the app's own documents alone.
WebKitUserScript* page_script(const std::string& source, const std::string& app_origin,
                              const char* world) {
  const std::string pattern = page_script_pattern(app_origin);
  const char* const allow_list[] = {pattern.c_str(), nullptr};
  return world ? webkit_user_script_new_for_world(
                     source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow_list, nullptr)
               : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list,
                                        nullptr);
}

struct PostedTask {
  std::function<void()> task;
};

gboolean run_posted(gpointer data) {
  std::unique_ptr<PostedTask> posted(static_cast<PostedTask*>(data));
  posted->task();
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkShell::GtkShell(const ShellOptions& options) : options_(options) {
  // One process per user session when an instance name is given: a later launch hands its
  // files to it over the session bus. Without one every launch stands alone.
  const std::string& unique_id = options.single_instance_id;
  const bool unique = !unique_id.empty() && g_application_id_is_valid(unique_id.c_str());
  app_ = gtk_application_new(
      unique ? unique_id.c_str() : options.application_id.c_str(),
      unique ? G_APPLICATION_HANDLES_OPEN
             : GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE));
  g_set_application_name(options.application_name.c_str());
  dialogs_ = make_file_dialogs();
}

GtkShell::~GtkShell() {
  if (app_) g_object_unref(app_);
}

void GtkShell::register_scheme(const std::string& scheme, SchemeHandler handler) {
  schemes_[scheme] = std::move(handler);
}

void GtkShell::add_page_script(std::string script) {
  page_scripts_.push_back(std::move(script));
}

void GtkShell::add_own_world_page_script(std::string script) {
  own_world_page_scripts_.push_back(std::move(script));
}

void GtkShell::set_script_message_handler(const std::string& name, ScriptMessageHandler handler) {
  message_handler_name_ = name;
  message_handler_ = std::move(handler);
}

void GtkShell::set_menu(const Menu& menu, const AboutInfo& about) {
  menu_ = menu;
  about_ = about;
}

void GtkShell::set_files_opened_handler(FilesOpenedHandler handler) {
  files_opened_ = std::move(handler);
}

std::string GtkShell::application_name() const {
  const char* name = g_get_application_name();
  return name ? name : options_.application_name;
}

void GtkShell::on_startup(GtkApplication* app, gpointer data) {
  GtkShell* self = self_of(data);
  const GActionEntry app_actions[] = {
      {"about",
       [](GSimpleAction*, GVariant*, gpointer d) {
         GtkShell* shell = self_of(d);
         show_about_dialog(shell->main_window(), shell->about_);
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"shortcuts",
       [](GSimpleAction*, GVariant*, gpointer d) {
         GtkShell* shell = self_of(d);
         show_shortcuts_window(
             shell->main_window(),
             keyboard_shortcuts(
                 shell->menu_, [](StandardAction a) { return menu_action_name(a).has_value(); },
                 shell->about_.page_shortcuts));
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"quit",
       [](GSimpleAction*, GVariant*, gpointer d) { self_of(d)->request_exit(0); },
       nullptr,
       nullptr,
       nullptr,
       {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(app), app_actions, G_N_ELEMENTS(app_actions), self);
  GMenuModel* model = build_menu_model(app, self->menu_);
  gtk_application_set_menubar(app, model);
  g_object_unref(model);
}

// The first activation makes the windows; a later one (a launch that found this process
// running) brings them to the front.
void GtkShell::become_ready() {
  if (ready_) {
    for (auto& [label, window] : windows_) gtk_window_present(GTK_WINDOW(window.window));
    return;
  }
  ready_ = true;
  // Keep the application alive through the ready step even if it makes no window yet.
  g_application_hold(G_APPLICATION(app_));
  if (on_ready_) on_ready_();
  g_application_release(G_APPLICATION(app_));
}

void GtkShell::on_activate(GtkApplication*, gpointer data) {
  self_of(data)->become_ready();
}

void GtkShell::on_open(GtkApplication*, GFile** files, gint count, gchar*, gpointer data) {
  GtkShell* self = self_of(data);
  self->become_ready();
  std::vector<std::string> paths;
  for (gint i = 0; i < count; ++i) {
    // A file without a local path (a remote location no mount provides) keeps its URI, which
    // the application then reports as unreadable.
    char* path = g_file_get_path(files[i]);
    char* text = path ? path : g_file_get_uri(files[i]);
    paths.emplace_back(text ? text : "");
    g_free(text);
  }
  if (self->files_opened_ && !paths.empty()) self->files_opened_(std::move(paths));
}

int GtkShell::run(std::function<void()> on_ready) {
  on_ready_ = std::move(on_ready);
  g_signal_connect(app_, "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(app_, "open", G_CALLBACK(on_open), this);
  // The toolkit reads the command line for file arguments only; a launch that finds the
  // single instance hands them over and ends here. When the loop ends, the toolkit gives the
  // instance's bus name up.
  std::vector<char*> argv;
  for (std::string& argument : options_.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status =
      g_application_run(G_APPLICATION(app_), static_cast<int>(argv.size() - 1), argv.data());
  return exit_requested_ ? exit_code_ : status;
}

void GtkShell::request_exit(int code) {
  exit_code_ = code;
  exit_requested_ = true;
  std::vector<GtkWidget*> open;
  for (auto& [label, window] : windows_) open.push_back(window.window);
  for (GtkWidget* window : open) gtk_widget_destroy(window);  // erases from windows_
  g_application_quit(G_APPLICATION(app_));
}

void GtkShell::post_to_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedTask{std::move(task)}, nullptr);
}

GtkWindow* GtkShell::main_window() const {
  return windows_.empty() ? nullptr : GTK_WINDOW(windows_.begin()->second.window);
}

// The view the Edit menu acts on: the active window's page, or the preview's own view when it
// has the keys (copying text selected in a shown PDF).
WebKitWebView* GtkShell::focused_view() const {
  if (windows_.empty()) return nullptr;
  const Window* chosen = &windows_.begin()->second;
  for (const auto& [label, window] : windows_) {
    if (gtk_window_is_active(GTK_WINDOW(window.window))) chosen = &window;
  }
  WebKitWebView* preview = chosen->preview ? chosen->preview->view() : nullptr;
  if (preview && gtk_window_get_focus(GTK_WINDOW(chosen->window)) == GTK_WIDGET(preview)) {
    return preview;
  }
  return chosen->view;
}

void GtkShell::install_actions(GtkWindow* window) {
  struct EditAction {
    const char* name;
    const char* command;
  };
  static constexpr EditAction kEditActions[] = {
      {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO},
      {"cut", WEBKIT_EDITING_COMMAND_CUT},     {"copy", WEBKIT_EDITING_COMMAND_COPY},
      {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
  };
  for (const auto& entry : kEditActions) {
    GSimpleAction* action = g_simple_action_new(entry.name, nullptr);
    g_object_set_data(G_OBJECT(action), "palvix-command", const_cast<char*>(entry.command));
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer d) {
                       const char* command = static_cast<const char*>(
                           g_object_get_data(G_OBJECT(a), "palvix-command"));
                       if (WebKitWebView* view = self_of(d)->focused_view()) {
                         webkit_web_view_execute_editing_command(view, command);
                       }
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
    g_object_unref(action);
  }
  const GActionEntry window_actions[] = {
      {"close",
       [](GSimpleAction*, GVariant*, gpointer w) { gtk_window_close(GTK_WINDOW(w)); },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"minimize",
       [](GSimpleAction*, GVariant*, gpointer w) { gtk_window_iconify(GTK_WINDOW(w)); },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"zoom",
       [](GSimpleAction*, GVariant*, gpointer w) {
         if (gtk_window_is_maximized(GTK_WINDOW(w))) {
           gtk_window_unmaximize(GTK_WINDOW(w));
         } else {
           gtk_window_maximize(GTK_WINDOW(w));
         }
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"fullscreen",
       [](GSimpleAction*, GVariant*, gpointer w) {
         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
         if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN)) {
           gtk_window_unfullscreen(GTK_WINDOW(w));
         } else {
           gtk_window_fullscreen(GTK_WINDOW(w));
         }
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(window), window_actions,
                                  G_N_ELEMENTS(window_actions), window);
}

void GtkShell::on_window_destroy(GtkWidget* widget, gpointer data) {
  GtkShell* self = self_of(data);
  for (auto it = self->windows_.begin(); it != self->windows_.end(); ++it) {
    if (it->second.window == widget) {
      self->windows_.erase(it);
      break;
    }
  }
}

// Tells page_gone_ when the view starts a new main document or its window goes.
void GtkShell::watch_page_lifetime(GtkWidget* window, WebKitWebView* view) {
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     GtkShell* self = self_of(data);
                     if (event == WEBKIT_LOAD_STARTED && self->page_gone_) self->page_gone_();
                   }),
                   this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     GtkShell* self = self_of(data);
                     if (self->page_gone_) self->page_gone_();
                   }),
                   this);
}

// The web context the windows share: its memory policy, the page extension, the schemes, and
// WebDriver in a test build.
void GtkShell::make_web_context(const std::string& main_label) {
  context_ = new_web_context();
  // One page that never navigates: a browser's caches (pages gone back from, every preview
  // file's bytes and decoded data) would only hold memory the window never gives back.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Large byte arrays may go through the page extension's shared memory.
  shared_bytes_broker_.load_page_extension(context_, options_.page_extension_dir);
  for (auto& [scheme, handler] : schemes_) {
#ifdef PALVIX_TEST_BUILD
    // Lets a test make a scheme fail at the network level, as a refusing web view would.
    const char* refused = g_getenv(test_switches::kUnregisteredScheme);
    if (refused && scheme == refused) continue;
#endif
    register_uri_scheme(context_, scheme, &handler);
  }
  if (automation_requested()) {
    prepare_automation(context_, options_.application_name, [this, main_label] {
      auto it = windows_.find(main_label);
      return it == windows_.end() ? nullptr : it->second.view;
    });
  }
}

// The message handler through which the page's own-world script places the preview.
constexpr const char* kPreviewPlacementHandler = "palvixPreviewPlacement";

// The host's page scripts, and the message handlers of its own script world.
WebKitUserContentManager* GtkShell::make_user_content() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& source : page_scripts_) {
    WebKitUserScript* script = page_script(source, options_.app_origin, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  for (const auto& source : own_world_page_scripts_) {
    WebKitUserScript* script = page_script(source, options_.app_origin, kOwnScriptWorld);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  WebKitUserScript* placement = page_script(preview_placement_script(kPreviewPlacementHandler),
                                            options_.app_origin, kOwnScriptWorld);
  webkit_user_content_manager_add_script(content, placement);
  webkit_user_script_unref(placement);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, kPreviewPlacementHandler, kOwnScriptWorld);
  if (message_handler_) {
    const std::string signal = "script-message-received::" + message_handler_name_;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &message_handler_);
    // Registered in the host's own world only: every frame has window.webkit, but no script
    // of the page or of another frame runs in that world, so only the main frame can post.
    webkit_user_content_manager_register_script_message_handler_in_world(
        content, message_handler_name_.c_str(), kOwnScriptWorld);
  }
  return content;
}

WebKitWebView* GtkShell::make_web_view() {
  WebKitUserContentManager* content = make_user_content();
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                   "is-controlled-by-automation", automation_requested() ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  if (!view) return nullptr;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  choose_acceleration(settings);
#ifdef PALVIX_TEST_BUILD
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  guard_navigation(view, options_.app_origin, [this, view](const std::string& uri) {
    for (auto& [label, window] : windows_) {
      if (window.view == view && window.preview) window.preview->frame_wants(uri);
    }
  });
  shared_bytes_broker_.attach(view);
  return view;
}

// The top-level window around `content` (which holds `view`), with the menu bar, its actions and
// the app's icon.
GtkWidget* GtkShell::make_window(const WindowSpec& window_spec, GtkWidget* content,
                                 WebKitWebView* view) {
  GtkWidget* window = gtk_application_window_new(app_);
  gtk_window_set_title(GTK_WINDOW(window), window_spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), window_spec.width, window_spec.height);
  gtk_window_set_resizable(GTK_WINDOW(window), window_spec.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), window_spec.decorations);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  if (!window_spec.icon.rgba.empty()) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(
        window_spec.icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, window_spec.icon.width,
        window_spec.icon.height, window_spec.icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }
  install_actions(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), content);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
  watch_page_lifetime(window, view);
  // A WebDriver session ends by closing its view; that closes the window.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  return window;
}

Status GtkShell::create_window(const WindowSpec& window_spec) {
  if (windows_.count(window_spec.label))
    return Error{"a window labelled `" + window_spec.label + "` already exists"};
  if (!context_) make_web_context(window_spec.label);
  WebKitWebView* view = make_web_view();
  if (!view) return Error{"unable to create the web view"};
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  GtkWidget* window = make_window(window_spec, overlay, view);
  // The preview's own view over the page, placed where the page's own-world script reports it.
  windows_[window_spec.label] =
      Window{window, view,
             std::make_unique<PreviewOverlay>(GTK_OVERLAY(overlay), view, context_,
                                              kPreviewPlacementHandler, automation_requested())};

  webkit_web_view_load_uri(view, window_spec.start_url.c_str());
  if (window_spec.visible) gtk_widget_show_all(window);
  if (window_spec.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  return ok_status();
}

void GtkShell::evaluate_script(const std::string& window_label, const std::string& script) {
  auto it = windows_.find(window_label);
  if (it == windows_.end()) return;
  webkit_web_view_evaluate_javascript(it->second.view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace palvix::shell::gtk

namespace palvix::shell {

std::unique_ptr<Shell> create_shell(const ShellOptions& options) {
  return std::make_unique<gtk::GtkShell>(options);
}

}  // namespace palvix::shell

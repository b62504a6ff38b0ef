#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/shared_bytes_store.h"
#include "base/web_message.h"
#include "host/commands/file_dialogs.h"
#include "host/shell/menu.h"
#include "host/startup/window_icon.h"

namespace palvix::shell {

using SchemeHandler = std::function<void(WebRequest request, WebResponder respond)>;
// A message posted through the native message channel, with the origin of the main frame's page.
// Only scripts of the app's own script world in the main frame can post (see
// add_own_world_page_script).
using ScriptMessageHandler = std::function<void(std::string message, std::string origin)>;
// Paths of files handed to the running application from outside, in the order given.
using FilesOpenedHandler = std::function<void(std::vector<std::string> paths)>;
// Called on the main thread when a window's page goes: a new main document begins to load (a
// reload included) or the window closes. Whatever that page had begun will never be finished.
using PageGoneHandler = std::function<void()>;

struct WindowSpec {
  std::string label;
  std::string webview_label;
  std::string title;
  int width = 0;
  int height = 0;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool zoom_hotkeys = false;
  WindowIcon icon{};
  std::string start_url;
};

struct AboutInfo {
  std::string name;
  std::string version;
};

// Everything the application needs of the platform: one event loop on the main thread, one
// window with a web view, custom schemes, page scripts, the menu and the native dialogs.
// One implementation per platform, chosen by the build (host/shell/gtk/ here).
class Shell {
 public:
  virtual ~Shell() = default;

  // Set-up, before run().
  virtual void register_scheme(const std::string& scheme, SchemeHandler handler) = 0;
  virtual void add_page_script(std::string script) = 0;
  // A script run the same way, but in the app's own script world: the page's scripts and other
  // frames cannot reach what it defines. The script message handler exists only in that world.
  virtual void add_own_world_page_script(std::string script) = 0;
  virtual void set_script_message_handler(const std::string& name,
                                          ScriptMessageHandler handler) = 0;
  virtual void set_menu(const Menu& menu, const AboutInfo& about) = 0;
  // Called on the main thread, after the ready step, for files from the command line and from
  // later launches that handed theirs to this process.
  virtual void set_files_opened_handler(FilesOpenedHandler handler) = 0;
  virtual void set_page_gone_handler(PageGoneHandler handler) = 0;

  // Runs the event loop on the calling thread. `on_ready` runs once before any other event;
  // returns the exit code once the last window is gone or an exit was requested, no longer
  // registered as the single instance. A launch that finds the single instance running hands
  // its files to it and returns 0 without ever being ready.
  virtual int run(std::function<void()> on_ready) = 0;

  // Main thread only.
  virtual Status create_window(const WindowSpec& window_spec) = 0;
  virtual void evaluate_script(const std::string& window_label, const std::string& script) = 0;
  virtual void request_exit(int code) = 0;
  virtual commands::FileDialogs& file_dialogs() = 0;
  // Shared memory with the page, for large byte arrays; nullptr where the platform has none.
  virtual SharedBytesStore* shared_bytes() = 0;

  // Any thread: runs `task` on the main thread, in posting order.
  virtual void post_to_main(std::function<void()> task) = 0;

  // The name the system reports for the running application.
  virtual std::string application_name() const = 0;
};

struct ShellOptions {
  std::string application_id;
  std::string application_name;
  // The command line (program name first). The shell takes file arguments from it and
  // nothing else.
  std::vector<std::string> arguments;
  // The name registered for the user's session: a later launch with the same name hands its
  // files to this process and ends. Empty: every launch is a process of its own.
  std::string single_instance_id;
  // Where the web view finds the page extension that carries large bridge bytes; empty or
  // missing: they travel in the request and answer bodies.
  std::string page_extension_dir;
};

// Defined by the backend the build selects.
std::unique_ptr<Shell> create_shell(const ShellOptions& options);

}  // namespace palvix::shell

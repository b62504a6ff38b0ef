/*
 * Builds the application's parts, runs its main loop and ends the process. The start-up arguments
 * and executable path are read first, then the invoke key and the generated context, and from
 * these come the shell, the bridge and its plugins. Menu, schemes, message handler and page
 * scripts are attached before the loop starts; windows are created in the callback given to it.
 * The bridge and the page scripts get the same invoke key. After the loop, the process either
 * relaunches itself or exits with the loop's code.
 */
#include "host/run.h"

#include <cstdlib>
#include <string>

#include "host/app_exit.h"
#include "host/app_origin.h"
#include "host/assets/app_scheme.h"
#include "host/assets/preview_frame.h"
#include "host/assets/ui_assets.h"
#include "host/bridge/bridge.h"
#include "host/bridge/frame_gate.h"
#include "host/bridge/message_transport.h"
#include "host/build_variant.h"
#include "host/capability_set.h"
#include "host/default_menu.h"
#include "host/fatal_error.h"
#include "host/generated_context.h"
#include "host/invoke_key.h"
#include "host/page_scripts.h"
#include "host/plugins/process_plugin.h"
#include "host/plugins/updater_plugin.h"
#include "host/process_arguments.h"
#include "host/shell/shell.h"
#include "updater/executable_path.h"
#include "updater/relaunch.h"

namespace palvix {

namespace {

// The window's label doubles as its webview label. A url other than "index.html" is passed on
// unchanged.
shell::WindowSpec window_spec(const WindowConfig& window, const GeneratedContext& context) {
  return shell::WindowSpec{
      .label = window.label,
      .webview_label = window.label,
      .title = window.title,
      .width = window.width,
      .height = window.height,
      .resizable = window.resizable,
      .decorations = window.decorations,
      .visible = window.visible,
      .focus = window.focus,
      .zoom_hotkeys = window.zoom_hotkeys,
      .icon = context.default_window_icon,
      // "index.html" means the bare app origin, which answers the entry document.
      .start_url = window.url == "index.html" ? std::string(kAppOrigin) : window.url,
  };
}

// The bridge's view of the shell: the main loop and the main window's page.
class ShellLinks final : public bridge::MainThread, public bridge::PageScripts {
 public:
  explicit ShellLinks(shell::Shell& shell) : shell_(shell) {}
  void post(std::function<void()> task) override { shell_.post_to_main(std::move(task)); }
  // The script goes to the window with the main label, whichever window is in front.
  void evaluate(std::string script) override {
    shell_.evaluate_script(std::string(bridge::kMainWindowLabel), script);
  }

 private:
  // Not owned: run() declares the shell before the links, and it must outlive them.
  shell::Shell& shell_;
};

}  // namespace

void run() {
  // The start-up environment, handed to a restarted process. The executable's path is taken
  // now: once an update has moved this image aside, the running process can no longer see it.
  const std::vector<std::string> arguments = process_arguments();
  const auto executable = updater::current_executable_path();

  auto invoke_key = draw_invoke_key();
  if (!invoke_key) fatal_error(invoke_key.error().message);

  // Filled in by the callback below, so it holds the build's settings only after
  // build_generated_context has returned; the updater plugin reads its CA file from it.
  BuildVariant variant;
  const GeneratedContext context = build_generated_context([&variant] {
    auto built = make_generated_context(assets::ui_asset_table());
    if (built) variant = apply_build_variant(built->config);
    return built;
  });

  // The page extension ships in "web-extensions" beside the executable.
  auto shell = shell::create_shell(
      {.application_id = context.config.identifier,
       .application_name = context.package_info.name,
       .page_extension_dir =
           executable ? (executable->parent_path() / "web-extensions").string() : std::string()});
  ShellLinks links(*shell);
  AppExit app_exit([&shell](int code) { shell->request_exit(code); });

  // links is passed twice because the one object implements both the main-thread and the
  // page-script interface.
  bridge::Bridge bridge(*invoke_key, std::string(kAppOrigin), palvix_capability_set(),
                        shell->file_dialogs(), links, links);
  bridge.add_plugin(plugins::make_updater_plugin(
      {.current_version = context.version, .ca_file = variant.update_ca_file}));
  bridge.add_plugin(plugins::make_process_plugin(app_exit));

  shell->set_menu(default_menu(context.package_info.name, shell->application_name()),
                  {context.package_info.name, context.package_info.version});
  // Comes after both add_plugin calls and before any window is created, so a plugin that fails to
  // set up is reported before a page can call it.
  if (auto status = bridge.setup_plugins(context.config.plugins); !status) {
    fatal_error("error while running the application: " + status.error().message);
  }

  // The scheme and message handlers capture context and bridge by reference. Both are locals of
  // run(), declared outside the loop, so they stay valid for as long as it serves requests.
  shell->register_scheme(
      std::string(kAppScheme), [&context](WebRequest request, WebResponder respond) {
        respond(assets::answer_app_request(*context.assets, kAppOrigin, request.uri));
      });
  shell->register_scheme(std::string(kPreviewFrameScheme), [](WebRequest, WebResponder respond) {
    respond(assets::answer_preview_frame_request(kAppOrigin));
  });
  shell->register_scheme(std::string(kBridgeScheme),
                         [&bridge](WebRequest request, WebResponder respond) {
                           // The frame check comes first: a refused request is answered here and
                           // does not get to the bridge.
                           if (auto refusal = bridge::refuse_other_frames(request, kAppOrigin)) {
                             return respond(std::move(*refusal));
                           }
                           bridge.handle_ipc_scheme(std::move(request), std::move(respond));
                         });
  shell->set_script_message_handler(std::string(bridge::kMessageHandlerName),
                                    [&bridge](std::string message, std::string origin) {
                                      bridge.handle_ipc_message(message, origin);
                                    });
  for (auto& script : page_scripts(*invoke_key, "main", "main")) {
    shell->add_page_script(std::move(script));
  }
  shell->add_own_world_page_script(message_relay_script(*invoke_key));

  const int exit_code = shell->run([&] {
    for (const auto& window : context.config.windows) {
      // A window configured with create off is skipped.
      if (!window.create) continue;
      if (auto status = shell->create_window(window_spec(window, context)); !status) {
        fatal_error("Failed to setup app: " + status.error().message);
      }
    }
  });

  // Checked only after the loop has ended. If the executable's path could not be read at the
  // start, nothing is launched and the process just exits with 0.
  if (app_exit.restart_requested()) {
    if (executable) {
      updater::SpawnProcessStarter starter;
      // The first argument is dropped because the executable's path takes its place: {"app",
      // "a.pdf"} hands on {"a.pdf"}. For an empty list the offset is 0, since begin() + 1 would
      // pass the end.
      updater::relaunch(
          *executable, {arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()}, starter);
    }
    std::exit(0);
  }
  // std::exit does not unwind the stack, so the shell, bridge and other locals are not destroyed
  // here.
  std::exit(exit_code);
}

}  // namespace palvix

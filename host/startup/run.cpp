#include "host/startup/run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "host/assets/app_scheme.h"
#include "host/assets/preview_frame.h"
#include "host/assets/ui_assets.h"
#include "host/bridge/bridge.h"
#include "host/bridge/frame_gate.h"
#include "host/bridge/message_transport.h"
#include "host/bridge/worker_pool.h"
#include "host/commands/handed_previews.h"
#include "host/commands/pdf_previews.h"
#include "host/config/capability_table.h"
#include "host/plugins/app_exit.h"
#include "host/plugins/opened_files_inbox.h"
#include "host/plugins/opened_files_plugin.h"
#include "host/plugins/pdf_command_handler.h"
#include "host/plugins/process_plugin.h"
#include "host/plugins/updater_plugin.h"
#include "host/shell/desktop_services.h"
#include "host/shell/shell.h"
#include "host/startup/app_origin.h"
#include "host/startup/build_variant.h"
#include "host/startup/default_menu.h"
#include "host/startup/fatal_error.h"
#include "host/startup/generated_context.h"
#include "host/startup/injected_scripts.h"
#include "host/startup/invoke_key.h"
#include "host/startup/process_arguments.h"
#include "updater/bundle_location.h"
#include "updater/bundle_swap.h"
#include "updater/executable_path.h"
#include "updater/relaunch.h"

namespace palvix {

namespace {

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
      // "index.html" means the app origin, which answers the entry document; its root path is
      // spelled out, which the page scripts' URL pattern needs to match.
      .start_url = window.url == "index.html" ? std::string(kAppOrigin) + "/" : window.url,
  };
}

// The bridge's view of the shell: the main loop and the main window's page.
class ShellLinks final : public bridge::MainThread, public bridge::ScriptRunner {
 public:
  explicit ShellLinks(shell::Shell& shell) : shell_(shell) {}
  void post(std::function<void()> task) override { shell_.post_to_main(std::move(task)); }
  void evaluate(std::string script) override {
    shell_.evaluate_script(std::string(bridge::kMainWindowLabel), script);
  }

 private:
  shell::Shell& shell_;
};

// An update that a crash cut short between its two moves is finished or rolled back before
// anything else; an installation only the administrator may change waits for its next update.
void recover_interrupted_update(const std::filesystem::path& executable) {
  auto bundle = updater::bundle_location_for(executable);
  if (!bundle) return;
  if (auto status = updater::recover_interrupted_swap(*bundle); !status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
  }
}

// Preview answers open a file, or write one that the page hands over, and a stalled disk or
// network mount must not stop the window: they are made on `workers` and handed back to the main
// thread, which alone may answer.
shell::SchemeHandler answer_off_main_thread(std::function<WebResponse(const WebRequest&)> answer,
                                            bridge::WorkerPool& workers, shell::Shell& shell) {
  return [answer = std::move(answer), &workers, &shell](WebRequest request, WebResponder respond) {
    workers.submit([answer, &shell, request = std::move(request),
                    respond = std::move(respond)]() mutable {
      WebResponse response = answer(request);
      shell.post_to_main([respond = std::move(respond), response = std::move(response)]() mutable {
        respond(std::move(response));
      });
    });
  };
}

}  // namespace

void run() {
  // The start-up environment, handed to a restarted process. The executable's path is taken
  // now: once an update has moved this image aside, the running process can no longer see it.
  const std::vector<std::string> arguments = process_arguments();
  const auto executable = updater::current_executable_path();
  if (executable) recover_interrupted_update(*executable);

  auto invoke_key = draw_invoke_key();
  if (!invoke_key) fatal_error(invoke_key.error().message);

  BuildVariant variant;
  const GeneratedContext context = build_generated_context([&variant] {
    return make_generated_context(assets::ui_asset_table(), [&variant](Configuration& config) {
      variant = apply_build_variant(config);
    });
  });

  // The page extension ships in "web-extensions" beside the executable.
  auto shell = shell::create_shell(
      {.application_id = context.config.identifier,
       .application_name = context.package_info.name,
       .arguments = arguments,
       .single_instance_id = variant.single_instance_id,
       .app_origin = std::string(kAppOrigin),
       .page_extension_dir =
           executable ? (executable->parent_path() / "web-extensions").string() : std::string()});
  ShellLinks links(*shell);
  AppExit app_exit([&shell](int code) { shell->request_exit(code); });

  // Before the bridge: the commands' tasks use them until the bridge is gone.
  const std::unique_ptr<commands::FileTrash> trash = shell::create_desktop_trash();
  const std::unique_ptr<commands::FileLauncher> launcher = shell::create_file_launcher();
  bridge::Bridge bridge(*invoke_key, std::string(kAppOrigin), palvix_capability_set(), links,
                        links);
  bridge.set_shared_bytes(shell->shared_bytes());
  auto pdf_commands =
      std::make_unique<plugins::PdfCommandHandler>(shell->file_dialogs(), *trash, *launcher);
  commands::PdfPreviews& pdf_previews = pdf_commands->pdf_previews();
  // A page that reloads or closes mid-job never finishes the files it was writing.
  shell->set_page_gone_handler(
      [sessions = pdf_commands->write_sessions()] { sessions->abort_all(); });
  bridge.set_command_handler(std::move(pdf_commands));
  bridge.add_plugin(
      plugins::make_updater_plugin({.current_version = context.version,
                                    .ca_file = variant.update_ca_file,
                                    .limits = variant.updater_limits,
                                    .elevation_program = variant.elevation_program,
                                    .refuse_bundle_move = variant.refuse_bundle_move}));
  bridge.add_plugin(plugins::make_process_plugin(app_exit));
  OpenedFilesInbox opened_files;
  bridge.add_plugin(plugins::make_opened_files_plugin(opened_files));
  shell->set_files_opened_handler([&](std::vector<std::string> paths) {
    opened_files.add(std::move(paths));
    shell->evaluate_script(std::string(bridge::kMainWindowLabel), kOpenedFilesEventScript);
  });

  shell->set_menu(default_menu(context.package_info.name, shell->application_name()),
                  {.name = context.package_info.name,
                   .version = context.package_info.version,
                   .logo = about_icon(),
                   .page_shortcuts = page_shortcuts()});
  if (auto status = bridge.setup_plugins(context.config.plugins); !status) {
    fatal_error("error while running the application: " + status.error().message);
  }

  shell->register_scheme(
      std::string(kAppScheme), [&context](WebRequest request, WebResponder respond) {
        respond(assets::answer_app_request(*context.assets, kAppOrigin, request.uri));
      });
  // Before the workers that use it, so that it outlives them.
  commands::HandedPreviews handed_previews{std::string(kPreviewFrameOrigin)};
  bridge::WorkerPool preview_workers(2);
  shell->register_scheme(std::string(commands::kPdfPreviewScheme),
                         answer_off_main_thread(
                             [&pdf_previews](const WebRequest& request) {
                               return pdf_previews.answer(request, kAppOrigin);
                             },
                             preview_workers, *shell));
  shell->register_scheme(std::string(kPreviewFrameScheme),
                         answer_off_main_thread(
                             [&handed_previews](const WebRequest& request) {
                               auto handed = handed_previews.answer(request);
                               return handed ? std::move(*handed)
                                             : assets::answer_preview_frame_request(kAppOrigin);
                             },
                             preview_workers, *shell));
  shell->register_scheme(std::string(kBridgeScheme),
                         [&bridge](WebRequest request, WebResponder respond) {
                           if (auto refusal = bridge::refuse_other_frames(request, kAppOrigin)) {
                             return respond(std::move(*refusal));
                           }
                           bridge.handle_ipc_scheme(std::move(request), std::move(respond));
                         });
  shell->set_script_message_handler(std::string(bridge::kMessageHandlerName),
                                    [&bridge](std::string message, std::string origin) {
                                      bridge.handle_ipc_message(message, origin);
                                    });
  for (auto& script : injected_scripts(*invoke_key, "main", "main")) {
    shell->add_page_script(std::move(script));
  }
  shell->add_own_world_page_script(message_relay_script(*invoke_key));

  const int exit_code = shell->run([&] {
    for (const auto& window : context.config.windows) {
      if (!window.create) continue;
      if (auto status = shell->create_window(window_spec(window, context)); !status) {
        fatal_error("Failed to setup app: " + status.error().message);
      }
    }
  });

  if (app_exit.restart_requested()) {
    // The loop's end has given up the single instance's name on the session bus, so the new
    // process becomes the instance instead of handing its launch to this one.
    if (executable) {
      updater::SpawnProcessStarter starter;
      updater::relaunch(*executable, updater::relaunch_arguments(arguments), starter);
    }
    std::this_thread::sleep_for(variant.linger_after_relaunch);
    std::exit(0);
  }
  std::exit(exit_code);
}

}  // namespace palvix

#include "host/run.h"

#include <cstdlib>
#include <string>

#include "host/app_origin.h"
#include "host/assets/app_scheme.h"
#include "host/assets/ui_assets.h"
#include "host/default_menu.h"
#include "host/fatal_error.h"
#include "host/generated_context.h"
#include "host/invoke_key.h"
#include "host/page_scripts.h"
#include "host/shell/shell.h"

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
      // "index.html" means the bare app origin, which answers the entry document.
      .start_url = window.url == "index.html" ? std::string(kAppOrigin) : window.url,
  };
}

}  // namespace

void run() {
  auto invoke_key = draw_invoke_key();
  if (!invoke_key) fatal_error(invoke_key.error().message);

  const GeneratedContext context =
      build_generated_context([] { return make_generated_context(assets::ui_asset_table()); });

  auto shell = shell::create_shell(
      {.application_id = context.config.identifier, .application_name = context.package_info.name});
  shell->set_menu(default_menu(context.package_info.name, shell->application_name()),
                  {context.package_info.name, context.package_info.version});

  shell->register_scheme(std::string(kAppScheme), [&context](WebRequest request,
                                                             WebResponder respond) {
    respond(assets::answer_app_request(*context.assets, kAppOrigin, request.uri));
  });
  for (auto& script : page_scripts(*invoke_key, "main", "main")) {
    shell->add_page_script(std::move(script));
  }

  const int exit_code = shell->run([&] {
    for (const auto& window : context.config.windows) {
      if (!window.create) continue;
      if (auto status = shell->create_window(window_spec(window, context)); !status) {
        fatal_error("Failed to setup app: " + status.error().message);
      }
    }
  });

  shell.reset();
  std::exit(exit_code);
}

}  // namespace palvix

#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/bridge/app_command_handler.h"
#include "host/bridge/channel.h"
#include "host/bridge/incoming_request.h"
#include "host/bridge/invocation.h"
#include "host/bridge/main_thread.h"
#include "host/bridge/page_scripts.h"
#include "host/bridge/plugin.h"
#include "host/bridge/plugin_registry.h"
#include "host/bridge/resource_table.h"
#include "host/capability_set.h"
#include "host/commands/file_dialogs.h"
#include "host/result.h"
#include "host/web_message.h"

namespace palvix::bridge {

// Labels of the one window and its web view that send requests.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWebviewLabel = "main";

// The host side of the command bridge: checks the invoke key, gates each command with the
// capability set, routes it to the application's commands or to a plugin and answers once.
//
// Construct it on the main thread and keep it for the whole run; call everything but the
// resource tables and channels from the main thread.
class Bridge {
 public:
  Bridge(std::string invoke_key, std::string app_origin, CapabilitySet capabilities,
         commands::FileDialogs& dialogs, MainThread& main_thread, PageScripts& page_scripts);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Plugins beyond the core ones (updater, process). Registering a name again replaces it.
  void add_plugin(std::unique_ptr<Plugin> plugin);
  // Sets up every plugin not set up yet, in registration order; the failure names the plugin.
  Status setup_plugins(const nlohmann::json& plugin_settings);
  std::vector<std::string> plugin_names() const { return plugins_.names(); }

  // A request of the bridge scheme. `responder` is called once, or never when the request is
  // dropped for a wrong invoke key (the page's call then never settles).
  void handle_ipc_scheme(WebRequest request, WebResponder responder);
  // A message of the "palvixIpc" script message handler; the answer is a page script.
  void handle_ipc_message(std::string_view message_json, std::string_view origin);

  ResourceTables& resources() { return services_->resources; }
  // The files on disk the page shows in its preview, for the scheme that serves them.
  commands::PdfPreviews& pdf_previews() { return app_commands_.pdf_previews(); }
  Channel open_channel(std::uint32_t callback_id) { return services_->channels->open(callback_id); }
  ChannelDataQueue& channel_data() { return services_->channels->data(); }

 private:
  struct Pending {
    IncomingRequest request;
    ReplySink sink;
  };

  void dispatch(IncomingRequest request, ReplySink sink);
  void route(IncomingRequest request, const ReplySink& sink);
  void report_key_mismatch(const IncomingRequest& request) const;

  std::string invoke_key_;
  std::string app_origin_;
  CapabilitySet capabilities_;
  PageScripts* page_scripts_;
  AppCommandHandler app_commands_;
  PluginRegistry plugins_;
  std::deque<Pending> pending_;
  bool routing_ = false;
  std::unique_ptr<BridgeServices> services_;  // last: its workers stop before the rest goes
};

}  // namespace palvix::bridge

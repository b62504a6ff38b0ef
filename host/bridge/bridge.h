#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/shared_bytes_store.h"
#include "base/web_message.h"
#include "host/bridge/capability_set.h"
#include "host/bridge/channel.h"
#include "host/bridge/command_handler.h"
#include "host/bridge/incoming_request.h"
#include "host/bridge/invocation.h"
#include "host/bridge/main_thread.h"
#include "host/bridge/plugin.h"
#include "host/bridge/plugin_registry.h"
#include "host/bridge/resource_table.h"
#include "host/bridge/script_runner.h"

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
         MainThread& main_thread, ScriptRunner& script_runner);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The shell's shared memory, through which a page with the page extension sends and receives
  // large bodies (nullptr: bodies only).
  void set_shared_bytes(SharedBytesStore* store) { shared_bytes_ = store; }
  // The application's own commands; without a handler every one of them is "not found".
  void set_command_handler(std::unique_ptr<CommandHandler> handler);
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

  // An application command has started and not answered yet; later requests wait for it.
  bool command_running() const { return command_running_; }

  ResourceTables& resources() { return services_->resources; }
  Channel open_channel(std::uint32_t callback_id) { return services_->channels->open(callback_id); }
  ChannelDataQueue& channel_data() { return services_->channels->data(); }

 private:
  struct Pending {
    IncomingRequest request;
    ReplySink sink;
  };

  void dispatch(IncomingRequest request, ReplySink sink);
  void drain();
  void route(IncomingRequest request, const ReplySink& sink);
  // An application command's sink that lets the queue move on once it has answered.
  ReplySink releasing_queue(const ReplySink& sink);
  void report_key_mismatch(const IncomingRequest& request) const;

  std::string invoke_key_;
  std::string app_origin_;
  CapabilitySet capabilities_;
  ScriptRunner* script_runner_;
  std::unique_ptr<CommandHandler> app_commands_;
  SharedBytesStore* shared_bytes_ = nullptr;
  PluginRegistry plugins_;
  std::deque<Pending> pending_;
  bool routing_ = false;
  bool command_running_ = false;  // an application command has not answered yet
  std::shared_ptr<Bridge*> self_ = std::make_shared<Bridge*>(this);  // expires with the bridge
  std::unique_ptr<BridgeServices> services_;  // last: its workers stop before the rest goes
};

}  // namespace palvix::bridge

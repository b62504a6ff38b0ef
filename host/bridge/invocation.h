#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/web_message.h"
#include "host/bridge/arguments.h"
#include "host/bridge/channel.h"
#include "host/bridge/main_thread.h"
#include "host/bridge/reply.h"
#include "host/bridge/resource_table.h"
#include "host/bridge/worker_pool.h"

namespace palvix::bridge {

// What commands can reach besides their own request. Owned by the bridge for the whole run.
struct BridgeServices {
  BridgeServices(MainThreadDispatch main_thread, ScriptRunner& scripts)
      : main(main_thread), channels(std::make_shared<ChannelHub>(main_thread, scripts)) {}

  MainThreadDispatch main;
  ResourceTables resources;
  std::shared_ptr<ChannelHub> channels;
  WorkerPool workers;  // declared last, so its threads are joined before the rest goes
};

// Delivers an answer to the page. Called once, on the main thread.
using ReplySink = std::function<void(Reply)>;

// The request as a command sees it.
struct InvocationRequest {
  std::string command;  // the full text as the page sent it
  std::string name;     // the plugin's command name, or the application command's name
  std::string origin;
  bool local_origin = false;
  std::vector<HttpHeader> headers;
};

// One call of a command. A cheap handle: copies share the call, so a command may carry it to a
// worker thread and answer there.
class Invocation {
 public:
  Invocation(InvocationRequest request, Arguments arguments, ReplySink sink,
             BridgeServices& services);

  const std::string& command() const { return state_->request.command; }
  const std::string& name() const { return state_->request.name; }
  const std::string& origin() const { return state_->request.origin; }
  bool local_origin() const { return state_->request.local_origin; }
  // Case-insensitive lookup among the request's headers.
  std::optional<std::string_view> header(std::string_view header_name) const;

  Arguments& args() const { return state_->arguments; }
  ResourceTables& resources() const { return state_->services->resources; }
  // The host end of the channel passed as argument `key`.
  Result<Channel> channel(std::string_view key) const;
  ChannelDataQueue& channel_data() const { return state_->services->channels->data(); }

  // Runs `task` on the worker pool.
  void spawn(std::function<void()> task) const;
  const MainThreadDispatch& main_thread() const { return state_->services->main; }

  // Answers the call. Only the first answer counts; callable from any thread (an answer from a
  // worker reaches the page through the main thread).
  void respond(Reply reply) const;
  void resolve(const nlohmann::ordered_json& value) const { respond(Reply::json(value)); }
  void resolve_bytes(std::vector<std::uint8_t> bytes) const {
    respond(Reply::raw(std::move(bytes)));
  }
  void reject(std::string_view message) const { respond(Reply::failure(message)); }
  bool answered() const { return state_->answered.load(); }

 private:
  struct State {
    State(InvocationRequest request_in, Arguments arguments_in, ReplySink sink_in,
          BridgeServices* services_in)
        : request(std::move(request_in)),
          arguments(std::move(arguments_in)),
          sink(std::move(sink_in)),
          services(services_in) {}

    InvocationRequest request;
    Arguments arguments;
    ReplySink sink;
    BridgeServices* services;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

}  // namespace palvix::bridge

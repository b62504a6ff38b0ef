#include "host/bridge/bridge.h"

#include <exception>
#include <iostream>
#include <new>
#include <utility>

#include "host/bridge/arguments.h"
#include "host/bridge/command_name.h"
#include "host/bridge/core_plugins.h"
#include "host/bridge/invoke_key_check.h"
#include "host/bridge/message_transport.h"
#include "host/bridge/reply.h"
#include "host/bridge/scheme_transport.h"
#include "host/bridge/shared_bytes_route.h"

namespace palvix::bridge {

namespace {

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

// Nothing thrown while a request is handled may end the process; it becomes the answer.
std::string failure_text(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
    return "There is not enough memory to finish the command.";
  }
  return std::string("The command failed: ") + failure.what();
}

}  // namespace

Bridge::Bridge(std::string invoke_key, std::string app_origin, CapabilitySet capabilities,
               MainThread& main_thread, ScriptRunner& script_runner)
    : invoke_key_(std::move(invoke_key)),
      app_origin_(std::move(app_origin)),
      capabilities_(std::move(capabilities)),
      script_runner_(&script_runner),
      services_(std::make_unique<BridgeServices>(MainThreadDispatch(main_thread), script_runner)) {
  register_core_plugins(plugins_);
}

Bridge::~Bridge() = default;

void Bridge::set_command_handler(std::unique_ptr<CommandHandler> handler) {
  app_commands_ = std::move(handler);
}

void Bridge::add_plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.add(std::move(plugin));
}

Status Bridge::setup_plugins(const nlohmann::json& plugin_settings) {
  return plugins_.setup(plugin_settings);
}

void Bridge::handle_ipc_scheme(WebRequest request, WebResponder responder) {
  if (shared_bytes_ != nullptr) {
    take_shared_upload(request, *shared_bytes_);
    if (wants_shared_download(request)) {
      responder = [store = shared_bytes_, respond = std::move(responder)](WebResponse response) {
        respond(offer_shared_download(std::move(response), *store));
      };
    }
  }
  if (request.method == "OPTIONS") return responder(preflight_response());
  if (request.method != "POST") return responder(method_not_allowed_response());
  Result<IncomingRequest> incoming = Error{};
  try {
    incoming = read_scheme_request(std::move(request));
  } catch (const std::exception& failure) {
    // A request too large to read in memory must not end the process.
    return responder(scheme_response(Reply::failure(failure_text(failure))));
  }
  if (!incoming) return responder(scheme_response(Reply::failure(incoming.error().message)));
  dispatch(std::move(incoming).value(), [responder = std::move(responder)](Reply reply) {
    responder(scheme_response(std::move(reply)));
  });
}

void Bridge::handle_ipc_message(std::string_view message_json, std::string_view origin) {
  auto message = read_ipc_message(message_json, origin);
  if (!message) return;  // no ids: nobody to answer
  ReplySink sink = [scripts = script_runner_, callback = message->callback, error = message->error](
                       Reply reply) { scripts->evaluate(reply_script(callback, error, reply)); };
  if (!message->request) return sink(Reply::failure(message->request.error().message));
  dispatch(std::move(message->request).value(), std::move(sink));
}

void Bridge::dispatch(IncomingRequest request, ReplySink sink) {
  pending_.push_back(Pending{std::move(request), std::move(sink)});
  drain();
}

// Application commands run one at a time in arrival order: requests that arrive while one runs
// (its dialog's nested event loop, or its file work on a worker) wait until it has answered.
void Bridge::drain() {
  if (routing_) return;
  routing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{routing_};
  while (!pending_.empty() && !command_running_) {
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    try {
      route(std::move(next.request), next.sink);
    } catch (const std::exception& failure) {
      // Thrown before a command started (reading the request): nobody has answered yet.
      next.sink(Reply::failure(failure_text(failure)));
    }
  }
}

ReplySink Bridge::releasing_queue(const ReplySink& sink) {
  command_running_ = true;
  return [sink, self = std::weak_ptr<Bridge*>(self_)](Reply reply) {
    sink(std::move(reply));
    if (auto bridge = self.lock()) {
      (*bridge)->command_running_ = false;
      (*bridge)->drain();
    }
  };
}

void Bridge::route(IncomingRequest request, const ReplySink& sink) {
  if (!invoke_keys_match(invoke_key_, request.invoke_key)) {
    report_key_mismatch(request);
    return;  // dropped: no answer
  }

  bool local = request.origin == app_origin_;
  bool granted = capabilities_.allows(request.command, kMainWindowLabel, kMainWebviewLabel, local);
  auto reject = [&](const std::string& text) { sink(Reply::failure(text)); };

  Plugin* plugin = nullptr;
  std::string name;
  if (auto plugin_command = parse_plugin_command(request.command)) {
    if (!granted && request.command != kChannelFetchCommand) {
      return reject(not_allowed_text(request.command));
    }
    plugin = plugins_.find(plugin_command->plugin);
    if (plugin == nullptr) return reject(not_found_text(request.command));
    name = std::string(plugin_command->command);
  } else {
    // The application declares no access rules of its own: its pages skip the gate.
    if (!local && !granted) return reject(not_allowed_text(request.command));
    name = request.command;
  }

  auto arguments = Arguments::decode(name, std::move(request.body));
  if (!arguments) return reject(arguments.error().message);
  Invocation invocation(
      InvocationRequest{request.command, name, request.origin, local, std::move(request.headers)},
      std::move(arguments).value(), plugin != nullptr ? sink : releasing_queue(sink), *services_);
  try {
    bool handled = plugin != nullptr ? plugin->handle(name, invocation)
                                     : app_commands_ && app_commands_->handle(name, invocation);
    if (!handled && !invocation.answered()) invocation.reject(not_found_text(request.command));
  } catch (const std::exception& failure) {
    // Only the first answer counts, so this cannot answer a call twice.
    invocation.reject(failure_text(failure));
  }
}

void Bridge::report_key_mismatch(const IncomingRequest& request) const {
  // The expected key is a secret and the received one may be close to it: show neither.
  std::string line =
      "palvix: dropped the bridge request " + dump_json(nlohmann::json(request.command)) +
      ": invoke key mismatch (received a key of " + std::to_string(request.invoke_key.size()) +
      " characters, fingerprint " + invoke_key_fingerprint(request.invoke_key) + ")\n";
  std::cerr << line << std::flush;
}

}  // namespace palvix::bridge

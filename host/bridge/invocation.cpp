/*
 * Implements the shared handle through which a command reads its call and answers it. Copies point
 * to one state, so an answer given through one counts for all of them.
 */
#include "host/bridge/invocation.h"

#include <utility>

namespace palvix::bridge {

Invocation::Invocation(InvocationRequest request, Arguments arguments, ReplySink sink,
                       BridgeServices& services)
    : state_(std::make_shared<State>(std::move(request), std::move(arguments), std::move(sink),
                                     &services)) {}

std::optional<std::string_view> Invocation::header(std::string_view header_name) const {
  return find_header_value(state_->request.headers, header_name);
}

Result<Channel> Invocation::channel(std::string_view key) const {
  auto id = state_->arguments.channel_id(key);
  if (!id) return id.error();
  return state_->services->channels->open(*id);
}

void Invocation::spawn(std::function<void()> task) const {
  state_->services->workers.submit(std::move(task));
}

void Invocation::respond(Reply reply) const {
  // The atomic exchange lets exactly one caller through, even when two threads answer together;
  // later replies are dropped.
  if (state_->answered.exchange(true)) return;
  // The task gets its own copy of the sink, so it does not need the call's state.
  ReplySink sink = state_->sink;
  state_->services->main.run(
      [sink = std::move(sink), reply = std::move(reply)]() mutable { sink(std::move(reply)); });
}

}  // namespace palvix::bridge

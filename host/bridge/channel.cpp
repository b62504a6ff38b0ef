/*
 * Carries indexed messages from host code to a page callback. Each send takes the next index from
 * state that all copies of a channel share, then either embeds the message in a script or parks it
 * in the hub's queue and sends a script naming the id to fetch. Scripts go through the main-thread
 * dispatch, so one sent from a worker is posted while one sent on the main thread runs at once.
 */
#include "host/bridge/channel.h"

#include <utility>

#include "host/bridge/page_calls.h"
#include "host/bridge/reply.h"

namespace palvix::bridge {

std::uint32_t ChannelDataQueue::push(ChannelData data) {
  std::lock_guard lock(mutex_);
  std::uint32_t id = next_id_++;
  queued_[id] = std::move(data);
  return id;
}

std::optional<ChannelData> ChannelDataQueue::take(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto found = queued_.find(id);
  if (found == queued_.end()) return std::nullopt;
  // Move the data out first, because the erase destroys the map node. A second take of the same id
  // finds nothing.
  ChannelData data = std::move(found->second);
  queued_.erase(found);
  return data;
}

std::size_t ChannelDataQueue::size() const {
  std::lock_guard lock(mutex_);
  return queued_.size();
}

struct Channel::State {
  std::uint32_t id = 0;
  std::atomic<std::uint64_t> next_index{0};
  std::shared_ptr<ChannelHub> hub;

  // Runs on whichever thread drops the last copy. The marker's index equals the number of messages
  // sent: after indices 0, 1 and 2 it says 3.
  ~State() {
    std::string marker = "{\"end\":true,\"index\":" + std::to_string(next_index.load()) + "}";
    hub->run_script(run_callback_script(id, marker));
  }
};

Channel ChannelHub::open(std::uint32_t callback_id) {
  auto state = std::make_shared<Channel::State>();
  state->id = callback_id;
  // Each channel keeps the hub alive. The hub must already be held by a shared_ptr, or
  // shared_from_this throws.
  state->hub = shared_from_this();
  return Channel(std::move(state));
}

void ChannelHub::run_script(std::string script) {
  // The task captures the runner and not the hub, which may be gone by the time a posted task
  // runs.
  ScriptRunner* scripts = scripts_;
  main_.run(
      [scripts, script = std::move(script)]() mutable { scripts->evaluate(std::move(script)); });
}

std::uint32_t Channel::id() const {
  return state_ ? state_->id : 0;
}

void Channel::send(const nlohmann::ordered_json& message) {
  send_json_text(dump_json(message));
}

void Channel::send_json_text(std::string json_text) {
  if (!state_) return;
  std::uint64_t index = state_->next_index++;
  ChannelHub& hub = *state_->hub;
  if (json_text.size() < kInlineJsonMessageLimit) {
    std::string message = "{\"index\":" + std::to_string(index) + ",\"message\":" + json_text + "}";
    hub.run_script(run_callback_script(state_->id, message));
    return;
  }
  // Queue before running the script, since the page can only fetch an id that is already stored.
  std::uint32_t data_id = hub.data().push(
      ChannelData{false, std::vector<std::uint8_t>(json_text.begin(), json_text.end())});
  hub.run_script(fetch_channel_data_script(state_->id, index, data_id));
}

void Channel::send_raw(std::vector<std::uint8_t> bytes) {
  if (!state_) return;
  std::uint64_t index = state_->next_index++;
  ChannelHub& hub = *state_->hub;
  if (bytes.size() < kInlineRawMessageLimit) {
    std::string message = "{\"index\":" + std::to_string(index) + ",\"message\":[";
    // Bytes become a JSON array of numbers, so 1 and 255 give `[1,255]`; an empty vector gives
    // `[]`.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) message.push_back(',');
      message.append(std::to_string(bytes[i]));
    }
    message.append("]}");
    hub.run_script(run_callback_script(state_->id, message));
    return;
  }
  std::uint32_t data_id = hub.data().push(ChannelData{true, std::move(bytes)});
  hub.run_script(fetch_channel_data_script(state_->id, index, data_id));
}

}  // namespace palvix::bridge

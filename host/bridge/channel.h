#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/bridge/main_thread.h"
#include "host/bridge/script_runner.h"

namespace palvix::bridge {

// Messages at least this long are fetched by the page instead of being put into a script.
inline constexpr std::size_t kInlineJsonMessageLimit = 8192;
inline constexpr std::size_t kInlineRawMessageLimit = 1024;

// A channel message waiting to be fetched by the page.
struct ChannelData {
  bool raw = false;  // raw bytes; otherwise JSON text
  std::vector<std::uint8_t> bytes;
};

// The channel data queue, shared by all channels; any thread may use it.
class ChannelDataQueue {
 public:
  std::uint32_t push(ChannelData data);
  // Removes and returns the data queued under `id`.
  std::optional<ChannelData> take(std::uint32_t id);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, ChannelData> queued_;
};

class Channel;

// Delivers channel messages to the page: small ones inline in a script, large ones through the
// data queue. Scripts always run on the main thread.
class ChannelHub : public std::enable_shared_from_this<ChannelHub> {
 public:
  ChannelHub(MainThreadDispatch main, ScriptRunner& scripts) : main_(main), scripts_(&scripts) {}

  ChannelDataQueue& data() { return data_; }
  // The host end of the page's channel registered under `callback_id`.
  Channel open(std::uint32_t callback_id);
  void run_script(std::string script);

 private:
  MainThreadDispatch main_;
  ScriptRunner* scripts_;
  ChannelDataQueue data_;
};

// Host end of a channel. Copies share one channel; when the last copy is dropped the page gets
// the end marker. Sending is allowed from any thread; each message gets the next index.
class Channel {
 public:
  Channel() = default;

  std::uint32_t id() const;
  void send(const nlohmann::ordered_json& message);
  void send_json_text(std::string json_text);
  void send_raw(std::vector<std::uint8_t> bytes);

 private:
  friend class ChannelHub;
  struct State;
  explicit Channel(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace palvix::bridge

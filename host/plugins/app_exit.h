#pragma once

#include <atomic>
#include <functional>

namespace palvix {

// How the application ends from inside: an exit with a code, or a restart, which ends the event
// loop with the restart code and starts the bundle's executable afterwards.
class AppExit {
 public:
  explicit AppExit(std::function<void(int)> end_event_loop)
      : end_event_loop_(std::move(end_event_loop)) {}

  void exit(int code) { end_event_loop_(code); }
  void restart();
  bool restart_requested() const { return restart_requested_.load(); }

 private:
  std::function<void(int)> end_event_loop_;
  std::atomic<bool> restart_requested_{false};
};

}  // namespace palvix

#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace palvix::bridge {

// The shell's event loop, as seen from other threads.
class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs `task` on the main thread soon; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
};

// Runs work on the main thread: at once when already there, otherwise through MainThread::post.
// The thread that creates it is taken to be the main thread.
class MainThreadDispatch {
 public:
  explicit MainThreadDispatch(MainThread& main_thread)
      : main_thread_(&main_thread), main_id_(std::this_thread::get_id()) {}

  bool on_main_thread() const { return std::this_thread::get_id() == main_id_; }

  void run(std::function<void()> task) const {
    if (on_main_thread()) {
      task();
    } else {
      main_thread_->post(std::move(task));
    }
  }

  void post(std::function<void()> task) const { main_thread_->post(std::move(task)); }

 private:
  MainThread* main_thread_;
  std::thread::id main_id_;
};

}  // namespace palvix::bridge

#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace palvix::bridge {

// A few worker threads for commands that must not block the main thread. The threads start
// with the first task; tasks still waiting when the pool is destroyed are dropped.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t thread_count = 4) : thread_count_(thread_count) {}
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);
  bool started() const;

 private:
  void work();

  std::size_t thread_count_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace palvix::bridge

/*
 * Runs queued tasks on threads that share one queue, guarded by a mutex and signalled through a
 * condition variable.
 */
#include "host/bridge/worker_pool.h"

#include <utility>

namespace palvix::bridge {

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
  }
  wake_.notify_all();
  // A task already running is finished before its thread can be joined, so destruction may block.
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
    if (threads_.empty()) {
      // New workers wait for the mutex until submit() releases it.
      for (std::size_t i = 0; i < thread_count_; ++i) threads_.emplace_back([this] { work(); });
    }
  }
  wake_.notify_one();
}

bool WorkerPool::started() const {
  std::lock_guard lock(mutex_);
  return !threads_.empty();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run without the lock, so a task may itself call submit().
    task();
  }
}

}  // namespace palvix::bridge

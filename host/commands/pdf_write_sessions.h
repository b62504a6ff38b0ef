#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "base/result.h"
#include "host/commands/file_identity.h"
#include "host/commands/file_replacement.h"

namespace palvix::commands {

// The files the page is writing, each named by a one-time token: a session begins with its
// target, takes the file's bytes in order, one chunk at a time, and ends with commit (the file
// takes the target's place) or abort (nothing stays on disk). A session takes no more bytes than
// its file system had free when it began. Sessions the page forgot are given up: all of them
// when the page goes (abort_all), those untouched for a while by a timer, and all of them when
// the table goes. Any thread; one call per session at a time.
class PdfWriteSessions {
 public:
  using Clock = std::chrono::steady_clock;

  // A session untouched for `forgotten_after` is given up, looked for every `sweep_every`.
  explicit PdfWriteSessions(Clock::duration forgotten_after = std::chrono::minutes(10),
                            Clock::duration sweep_every = std::chrono::minutes(1));
  ~PdfWriteSessions();
  PdfWriteSessions(const PdfWriteSessions&) = delete;
  PdfWriteSessions& operator=(const PdfWriteSessions&) = delete;

  Result<std::string> begin(const std::string& path, std::optional<FileIdentity> expected);
  Status append(const std::string& token, std::span<const std::uint8_t> bytes);
  // The file now at the target.
  Result<ReplacedFile> commit(const std::string& token);
  Status abort(const std::string& token);

  // Gives up every session: the page that began them is gone (reloaded, closed).
  void abort_all();

  std::size_t open_count() const;
  // Gives up sessions untouched since `before`.
  void drop_idle(Clock::time_point before);

 private:
  struct Session {
    Session(FileReplacement staged, std::uint64_t free_bytes)
        : file(std::move(staged)), room(free_bytes) {}
    std::mutex mutex;
    FileReplacement file;
    std::uint64_t room;  // bytes it may still take
    Clock::time_point last_used = Clock::now();
  };

  void start_sweeping();
  void sweep();

  std::shared_ptr<Session> find(const std::string& token) const;
  std::shared_ptr<Session> take(const std::string& token);

  const Clock::duration forgotten_after_;
  const Clock::duration sweep_every_;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;

  std::mutex sweeper_mutex_;
  std::condition_variable sweeper_wake_;
  bool stopping_ = false;
  std::thread sweeper_;  // started with the first session
};

}  // namespace palvix::commands

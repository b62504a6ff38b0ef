#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "host/commands/file_identity.h"
#include "host/commands/file_replacement.h"

namespace palvix::commands {

// The files the page is writing, each named by a one-time token: a session begins with its
// target, takes the file's bytes in order, one chunk at a time, and ends with commit (the file
// takes the target's place) or abort (nothing stays on disk). Sessions the page forgot (it was
// reloaded mid-job) are given up after a while, and all of them when the table goes.
// Any thread; one call per session at a time.
class PdfWriteSessions {
 public:
  using Clock = std::chrono::steady_clock;

  PdfWriteSessions() = default;
  PdfWriteSessions(const PdfWriteSessions&) = delete;
  PdfWriteSessions& operator=(const PdfWriteSessions&) = delete;

  Result<std::string> begin(const std::string& path, std::optional<FileIdentity> expected);
  Status append(const std::string& token, std::span<const std::uint8_t> bytes);
  // The identity of the file now at the target.
  Result<FileIdentity> commit(const std::string& token);
  Status abort(const std::string& token);

  std::size_t open_count() const;
  // Gives up sessions untouched since `before`.
  void drop_idle(Clock::time_point before);

 private:
  struct Session {
    explicit Session(FileReplacement staged) : file(std::move(staged)) {}
    std::mutex mutex;
    FileReplacement file;
    Clock::time_point last_used = Clock::now();
  };

  std::shared_ptr<Session> find(const std::string& token) const;
  std::shared_ptr<Session> take(const std::string& token);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
};

}  // namespace palvix::commands

#include "host/commands/pdf_write_sessions.h"

#include <vector>

#include "base/os_error.h"
#include "base/random_token.h"

namespace palvix::commands {

namespace {

// More than the page ever needs at once: a page that opens more is not finishing them.
constexpr std::size_t kMostOpenSessions = 16;
Error unknown_session() {
  return Error{"The file being written is no longer open."};
}

Error no_room_error(const std::string& path) {
  return Error{"There is not enough free space on the disk to save " + file_name_of(path) + "."};
}

}  // namespace

PdfWriteSessions::PdfWriteSessions(Clock::duration forgotten_after, Clock::duration sweep_every)
    : forgotten_after_(forgotten_after), sweep_every_(sweep_every) {}

PdfWriteSessions::~PdfWriteSessions() {
  {
    std::lock_guard lock(sweeper_mutex_);
    stopping_ = true;
  }
  sweeper_wake_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
}

Result<std::string> PdfWriteSessions::begin(const std::string& path,
                                            std::optional<FileIdentity> expected) {
  start_sweeping();
  drop_idle(Clock::now() - forgotten_after_);
  if (open_count() >= kMostOpenSessions) return Error{"Too many files are being written at once."};
  auto staged = FileReplacement::begin(path, expected);
  if (!staged) return staged.error();
  auto room = staged->free_space();
  if (!room) return room.error();
  auto token = random_hex_token(16);
  if (!token) return token.error();
  std::lock_guard lock(mutex_);
  sessions_[*token] = std::make_shared<Session>(std::move(staged).value(), *room);
  return token;
}

Status PdfWriteSessions::append(const std::string& token, std::span<const std::uint8_t> bytes) {
  auto session = find(token);
  if (!session) return unknown_session();
  std::lock_guard lock(session->mutex);
  session->last_used = Clock::now();
  // Past the free space the write would fail anyway, after filling the disk for everyone.
  if (bytes.size() > session->room) {
    take(token);
    session->file.abort();
    return no_room_error(session->file.path());
  }
  session->room -= bytes.size();
  auto written = session->file.write(bytes);
  // A failed write leaves a file that would be missing bytes: the session is over.
  if (!written) take(token);
  return written;
}

Result<ReplacedFile> PdfWriteSessions::commit(const std::string& token) {
  auto session = take(token);
  if (!session) return unknown_session();
  std::lock_guard lock(session->mutex);
  return session->file.commit();
}

Status PdfWriteSessions::abort(const std::string& token) {
  auto session = take(token);
  if (!session) return ok_status();  // already over: nothing of it is on disk
  std::lock_guard lock(session->mutex);
  session->file.abort();
  return ok_status();
}

void PdfWriteSessions::abort_all() {
  std::map<std::string, std::shared_ptr<Session>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(sessions_);
  }
  // Outside the lock: a session that is writing right now ends with that write, when its
  // last holder lets go (the staged file aborts itself).
}

void PdfWriteSessions::start_sweeping() {
  std::lock_guard lock(sweeper_mutex_);
  if (sweeper_.joinable() || stopping_) return;
  sweeper_ = std::thread([this] { sweep(); });
}

void PdfWriteSessions::sweep() {
  std::unique_lock lock(sweeper_mutex_);
  while (!sweeper_wake_.wait_for(lock, sweep_every_, [this] { return stopping_; })) {
    lock.unlock();
    drop_idle(Clock::now() - forgotten_after_);
    lock.lock();
  }
}

std::size_t PdfWriteSessions::open_count() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

void PdfWriteSessions::drop_idle(Clock::time_point before) {
  std::vector<std::shared_ptr<Session>> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      std::unique_lock busy(it->second->mutex, std::try_to_lock);
      if (busy && it->second->last_used < before) {
        busy.unlock();
        dropped.push_back(std::move(it->second));
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Aborted outside the table's lock; the last reference goes here.
  for (auto& session : dropped) {
    std::lock_guard lock(session->mutex);
    session->file.abort();
  }
}

std::shared_ptr<PdfWriteSessions::Session> PdfWriteSessions::find(const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(token);
  return found == sessions_.end() ? nullptr : found->second;
}

std::shared_ptr<PdfWriteSessions::Session> PdfWriteSessions::take(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(token);
  if (found == sessions_.end()) return nullptr;
  auto session = std::move(found->second);
  sessions_.erase(found);
  return session;
}

}  // namespace palvix::commands

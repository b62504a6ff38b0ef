#include "host/commands/pdf_write_sessions.h"

#include <sys/random.h>

#include <vector>

#include "base/os_error.h"

namespace palvix::commands {

namespace {

// More than the page ever needs at once: a page that opens more is not finishing them.
constexpr std::size_t kMostOpenSessions = 16;
// A session nobody has touched for this long was forgotten by its page.
constexpr auto kForgottenAfter = std::chrono::minutes(10);

Error unknown_session() {
  return Error{"The file being written is no longer open."};
}

Result<std::string> new_token() {
  unsigned char random[16] = {};
  if (::getentropy(random, sizeof random) != 0) return last_os_error();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : random) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0xF]);
  }
  return token;
}

}  // namespace

Result<std::string> PdfWriteSessions::begin(const std::string& path,
                                            std::optional<FileIdentity> expected) {
  drop_idle(Clock::now() - kForgottenAfter);
  if (open_count() >= kMostOpenSessions) return Error{"Too many files are being written at once."};
  auto staged = FileReplacement::begin(path, expected);
  if (!staged) return staged.error();
  auto token = new_token();
  if (!token) return token.error();
  std::lock_guard lock(mutex_);
  sessions_[*token] = std::make_shared<Session>(std::move(staged).value());
  return token;
}

Status PdfWriteSessions::append(const std::string& token, std::span<const std::uint8_t> bytes) {
  auto session = find(token);
  if (!session) return unknown_session();
  std::lock_guard lock(session->mutex);
  session->last_used = Clock::now();
  auto written = session->file.write(bytes);
  // A failed write leaves a file that would be missing bytes: the session is over.
  if (!written) take(token);
  return written;
}

Result<FileIdentity> PdfWriteSessions::commit(const std::string& token) {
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

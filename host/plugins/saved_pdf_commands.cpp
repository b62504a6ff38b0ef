/*
 * Remembers where save sessions put their files and answers the page's questions about them by
 * session token. Paths are recorded through `remember`, possibly from a worker, and looked up when
 * a command arrives, so the map is guarded by a mutex.
 */
#include "host/plugins/saved_pdf_commands.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "host/commands/file_identity.h"

namespace palvix::plugins {

namespace {

// A page keeps one job's result; more than this were never looked at again.
constexpr std::size_t kMostRemembered = 64;

}  // namespace

void SavedPdfs::remember(const std::string& session, const std::string& path) {
  std::lock_guard lock(mutex_);
  if (paths_.size() >= kMostRemembered) paths_.erase(paths_.begin());
  paths_[session] = path;
}

// Returns a copy, so the caller can use the path after the lock is released. An unknown session
// gives an empty string, which the handler takes as "not known".
std::string SavedPdfs::find(const std::string& session) const {
  std::lock_guard lock(mutex_);
  const auto found = paths_.find(session);
  return found == paths_.end() ? std::string() : found->second;
}

bool SavedPdfs::handle(std::string_view command, bridge::Invocation& invocation,
                       commands::FileLauncher* launcher) {
  const bool target = command == "saved_pdf_target";
  const bool show = command == "show_saved_pdf";
  const bool open = command == "open_saved_pdf";
  // Decided before any argument is read, so a command meant for someone else is left unanswered.
  if (!target && !show && !open) return false;
  auto session = invocation.args().string("session");
  if (!session) {
    invocation.reject(session.error().message);
    return true;
  }
  const std::string path = find(*session);
  if (path.empty()) {
    invocation.reject("The saved file is no longer known.");
  } else if (target) {
    // File names on Linux are plain bytes and need not be valid UTF-8, while JSON text must be.
    // The converted names are for display and may differ from the real path. This branch comes
    // before the launcher check because it works without one.
    invocation.resolve(nlohmann::ordered_json{
        {"name", utf8_lossy(commands::file_name_of(path))},
        {"folder", utf8_lossy(commands::folder_of(path))},
    });
  } else if (launcher == nullptr) {
    invocation.reject("Files cannot be shown on this desktop.");
  } else {
    // Main thread: the desktop calls return at once and finish on their own.
    const Status done = show ? launcher->show_in_folder(path) : launcher->open(path);
    if (done) {
      invocation.resolve(nullptr);
    } else {
      invocation.reject(done.error().message);
    }
  }
  return true;
}

}  // namespace palvix::plugins

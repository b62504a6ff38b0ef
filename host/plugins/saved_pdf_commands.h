#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "host/bridge/invocation.h"
#include "host/commands/file_launcher.h"

namespace palvix::plugins {

// The files Extract/Concat saved, named by their write session's token: the page can name them
// to the user, show them in their folder and open them, but never names a path itself.
//
//   saved_pdf_target {session} -> {"name", "folder"}, as text to show
//   show_saved_pdf {session}   -> null: the folder in the file manager, the file selected
//   open_saved_pdf {session}   -> null: the file in the default application
class SavedPdfs {
 public:
  // Any thread.
  void remember(const std::string& session, const std::string& path);

  // Runs `command`; false when it is none of these.
  bool handle(std::string_view command, bridge::Invocation& invocation,
              commands::FileLauncher* launcher);

 private:
  std::string find(const std::string& session) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::string> paths_;
};

}  // namespace palvix::plugins

#pragma once

#include <string>

#include "base/result.h"

namespace palvix::commands {

// The desktop's file manager and default applications, which the shell provides. Main thread.
class FileLauncher {
 public:
  virtual ~FileLauncher() = default;
  // Opens the file's folder in the file manager, the file selected where it can be.
  virtual Status show_in_folder(const std::string& path) = 0;
  // Opens the file in the desktop's default application for its type.
  virtual Status open(const std::string& path) = 0;
};

}  // namespace palvix::commands

#pragma once

#include <memory>

#include "host/commands/file_launcher.h"
#include "host/commands/file_trash.h"

namespace palvix::shell {

// The desktop's Trash, file manager and default applications as the platform offers them; the
// backend is chosen by the build.
std::unique_ptr<commands::FileTrash> create_desktop_trash();
std::unique_ptr<commands::FileLauncher> create_file_launcher();

}  // namespace palvix::shell

#pragma once

#include <filesystem>

#include "base/result.h"

namespace palvix::updater {

// The running executable's absolute path; the error is the operating system's text.
Result<std::filesystem::path> current_executable_path();

}  // namespace palvix::updater

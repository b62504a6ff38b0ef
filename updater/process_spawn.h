#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "base/result.h"

namespace palvix::updater {

// Starts `program` (an absolute path, no PATH search) with argv, sharing this process's
// environment and standard streams. The error is the operating system's text.
Result<pid_t> spawn_process(const std::string& program, const std::vector<std::string>& argv);

// Waits for a started process to end: its exit status, or 128 + the signal that ended it.
Result<int> wait_for_exit(pid_t pid);

}  // namespace palvix::updater

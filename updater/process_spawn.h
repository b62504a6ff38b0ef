#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "base/result.h"

namespace palvix::updater {

// Starts `program` (an absolute path, no PATH search) with argv, sharing this process's
// environment and standard streams. The error is the operating system's text.
Result<pid_t> spawn_process(const std::string& program, const std::vector<std::string>& argv);

}  // namespace palvix::updater

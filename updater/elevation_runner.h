#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace palvix::updater {

// Runs a command with administrator rights after the system's prompt (pkexec, the command's
// first word). The app starts it from its main thread and waits on a worker; tests substitute
// it so that no prompt ever shows.
class ElevationRunner {
 public:
  virtual ~ElevationRunner() = default;
  // argv[0] is an absolute path. Yields the exit status, or an error when nothing could run.
  virtual Result<int> run(const std::vector<std::string>& argv) = 0;
};

}  // namespace palvix::updater

#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace palvix::updater {

// Runs a command with administrator rights after the system's prompt. The app hands this to
// its main thread; tests substitute it so that no prompt ever shows.
class ElevationRunner {
 public:
  virtual ~ElevationRunner() = default;
  // argv[0] is an absolute path. Yields the exit status, or an error when nothing could run.
  virtual Result<int> run(const std::vector<std::string>& argv) = 0;
};

// Runs argv as given (the installer passes pkexec first) and waits for it.
class PkexecElevationRunner : public ElevationRunner {
 public:
  Result<int> run(const std::vector<std::string>& argv) override;
};

}  // namespace palvix::updater

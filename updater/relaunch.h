#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace palvix::updater {

// The exit code with which the event loop ends when a restart was requested.
inline constexpr int kRestartExitCode = 2147483647;

// The program a restart starts: inside …/Contents/MacOS the executable named by
// Contents/Info.plist's CFBundleExecutable (read now, so after an update it is the new
// bundle's), otherwise — or when the list cannot be read — the running executable itself.
std::filesystem::path relaunch_target(const std::filesystem::path& executable);

// The new process's arguments: this process's (program name first), without the program name.
std::vector<std::string> relaunch_arguments(const std::vector<std::string>& process_arguments);

// Starts the relaunched program as an independent process.
class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  virtual Status start(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments) = 0;
};

// Starts the program with this process's environment and standard streams; the caller exits
// right after.
class SpawnProcessStarter : public ProcessStarter {
 public:
  Status start(const std::filesystem::path& program,
               const std::vector<std::string>& arguments) override;
};

// Relaunch steps after the event loop ended: pick the target for `executable` and start it.
// `executable` is the path the app was started from, taken at start-up: on Linux the running
// image's own link follows it into the backup folder an update removed. Failures are
// swallowed; the caller ends the process with status 0 either way.
void relaunch(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
              ProcessStarter& starter);

}  // namespace palvix::updater

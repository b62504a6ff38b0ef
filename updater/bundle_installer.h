#pragma once

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "updater/bundle_swap.h"
#include "updater/elevation_runner.h"

namespace palvix::updater {

inline constexpr const char* kElevatedMoveFailedMessage = "Failed to move the new app into place";

struct InstallOptions {
  // Where the extraction and backup folders are made; empty means the system's temporary folder.
  std::filesystem::path temp_root;
  // Renames a path; tests substitute it to simulate refused or failing moves (the swap then
  // takes two renames instead of one exchange, see bundle_swap.h).
  RenameFunction rename;
  // Called after each step of the swap; tests end the process there to play a crash.
  std::function<void(SwapStep)> after_swap_step;
  // Who must own the installed executable before it is run with administrator rights.
  uid_t administrator = 0;
};

// Replaces the application bundle at `bundle_location` with the package's contents (already
// verified against `signature`), first finishing a swap that a crash interrupted. Refuses a
// location that is not a Palvix application folder and a package that does not unpack to one. When
// moving the old bundle aside is refused for lack of permission, the installed executable repeats
// the whole installation from the package file with administrator rights (see
// administrator_install.h), run through `elevation`. Both temporary folders are removed whatever
// the outcome.
Status install_package(std::span<const std::uint8_t> package, std::string_view signature,
                       const std::filesystem::path& bundle_location, ElevationRunner& elevation,
                       const InstallOptions& options = {});

}  // namespace palvix::updater

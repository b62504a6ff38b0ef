#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "updater/elevation_runner.h"

namespace palvix::updater {

inline constexpr const char* kElevatedMoveFailedMessage = "Failed to move the new app into place";

// The administrator step: remove the installed bundle, then move the unpacked one into its
// place. Both paths are arguments of the shell, never part of the script text.
std::vector<std::string> administrator_move_command(const std::filesystem::path& bundle_location,
                                                    const std::filesystem::path& extracted);

struct InstallOptions {
  // Where the extraction and backup folders are made; empty means the system's temporary folder.
  std::filesystem::path temp_root;
  // Renames a path; tests substitute it to simulate refused or failing moves.
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>
      rename;
};

// Replaces the application bundle at `bundle_location` with the package's contents. Refuses a
// location that is not a Palvix application folder. When the move is refused for lack of
// permission the replacement runs through `elevation`. If the new bundle cannot be moved in
// after the old one was moved aside, the old one is put back. Both temporary folders are
// removed whatever the outcome.
Status install_package(std::span<const std::uint8_t> package,
                       const std::filesystem::path& bundle_location, ElevationRunner& elevation,
                       const InstallOptions& options = {});

}  // namespace palvix::updater

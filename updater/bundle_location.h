#pragma once

#include <filesystem>

#include "base/result.h"

namespace palvix::updater {

inline constexpr const char* kBundleLocationMessage =
    "Failed to determine updater package extract path.";

// Marker file in the root folder of every Palvix release folder on Linux.
inline constexpr const char* kBundleMarkerName = ".palvix-bundle";

// The application folder that holds the executable: its parent, or two levels further up when
// the parent's path contains "Contents/MacOS".
Result<std::filesystem::path> bundle_location_for(const std::filesystem::path& executable);

// True only for a folder this app's installer may replace: a macOS bundle with
// Contents/Info.plist, or a Linux release folder carrying the marker file. Keeps an update from
// replacing a shared folder such as /usr/bin.
bool is_palvix_bundle(const std::filesystem::path& location);

// The executable inside a bundle, where the release script puts it.
std::filesystem::path bundle_executable(const std::filesystem::path& location);

// An unpacked update must be a whole bundle, or every later update would refuse to replace it.
inline constexpr const char* kNotABundleMessage =
    "The update package does not hold a Palvix application folder";
Status check_unpacked_bundle(const std::filesystem::path& location);

}  // namespace palvix::updater

#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace palvix::updater {

// Unpacks a gzip-compressed tar archive held in memory into `destination`, an existing empty
// folder, dropping the first part of every entry path (the bundle's own folder, whose mode and
// time go to `destination`). Every entry must lie under that one top-level folder. Refuses absolute
// names, "..", writes through symbolic links, links whose target leaves `destination`, and entries
// other than files, folders and links. Keeps permission bits without set-id and sticky bits, and
// modification times; never ownership.
Status extract_package(std::span<const std::uint8_t> package,
                       const std::filesystem::path& destination);

}  // namespace palvix::updater

#pragma once

#include <sys/types.h>

#include <filesystem>

#include "base/result.h"

namespace palvix::updater {

// Whether `path` and every folder above it, up to "/", belong to `owner` and can be written by
// no group and no other account, with no symbolic link on the way: only then can no other
// account replace what the path names, for instance while an administrator prompt is open.
// The path must be absolute and normal.
Status check_protected_path(const std::filesystem::path& path, uid_t owner);

}  // namespace palvix::updater

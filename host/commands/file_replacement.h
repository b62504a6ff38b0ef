#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace palvix::commands {

// Writes `bytes` to `path` so that the file is either fully replaced or left exactly as it
// was: the bytes go to a temporary file in the same folder, which is flushed, given the old
// file's permission bits and renamed over the target. A symbolic link is written through, so it
// stays a link. A missing file is created with the default mode (0666 less the umask).
Status replace_file_contents(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace palvix::commands

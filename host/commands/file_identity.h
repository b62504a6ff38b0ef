#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "host/result.h"

namespace palvix::commands {

// Which file a path named when it was read: device, inode, size and modification time in
// nanoseconds. A file replaced, rewritten or truncated since then has another identity.
//
// As JSON (the page passes it back unchanged): {"dev", "ino", "size", "mtimeNs"}, each a number
// when it is at most 2^53 (exact in the page's numbers), else its decimal text.
struct FileIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;

  static FileIdentity of(const struct stat& status);
  bool operator==(const FileIdentity&) const = default;
};

nlohmann::ordered_json identity_json(const FileIdentity& identity);
// The identity in `json`, or an error describing what is wrong with it.
Result<FileIdentity> identity_from_json(const nlohmann::json& json);

// "<name> changed on disk since it was loaded. Refresh the list and try again."
Error changed_on_disk_error(const std::string& path);

}  // namespace palvix::commands

#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace palvix::commands {

// Which file a path named when its bytes were read: a later write or delete of that path is
// refused unless the path still names this very file, unchanged.
//
// In JSON it is {"dev", "ino", "size", "mtimeNs"}, every member a decimal string: device and inode
// numbers may use all 64 bits and a modification time in nanoseconds is already past 2^53, so
// JSON numbers would lose digits in the page.
struct FileIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // may be negative for a file dated before 1970

  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& status);

void to_json(nlohmann::ordered_json& json, const FileIdentity& identity);
Result<FileIdentity> identity_from_json(const nlohmann::json& json);

// "<name> changed on disk since it was loaded. ...": the refusal when `path` no longer names the
// file that was loaded.
Error changed_on_disk_error(const std::string& path);
// "<name> changed on disk while it was read. Try again.": the refusal when the file changed
// between the first and the last byte of a read.
Error changed_while_read_error(const std::string& path);

// Refuses, with changed_on_disk_error(path), unless `target` (links followed) still names the
// file `expected`; a file that is gone has changed too. Other failures of stat are their OS text.
Status ensure_same_file(const std::string& target, const FileIdentity& expected,
                        const std::string& path);

// The last component of `path`, as messages name a file.
std::string file_name_of(const std::string& path);
// The folder that holds `path`: "." for a bare name, "/" for a file at the root.
std::string folder_of(const std::string& path);

}  // namespace palvix::commands

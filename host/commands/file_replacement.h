#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "base/file_descriptor.h"
#include "base/result.h"
#include "host/commands/file_identity.h"

namespace palvix::commands {

// The old file's owner or group that the new file could not keep (only root may give a file
// away; a user may give it only a group it belongs to). The new file then has the writer's, and
// its permission bits are narrowed so that nobody may do more with it than with the old file.
struct AccessChange {
  bool owner_changed = false;
  bool group_changed = false;
};

struct ReplacedFile {
  FileIdentity identity;  // of the new file
  AccessChange access_change;
};

// The identity's members, then "ownerChanged": true and "groupChanged": true where they apply,
// so the answer still reads as the identity that a later write expects.
void to_json(nlohmann::ordered_json& json, const ReplacedFile& replaced);

// Writes all of `bytes` to `fd`, through short writes and interrupted calls.
Status write_all(int fd, std::span<const std::uint8_t> bytes);

// New contents for one file, written in as many pieces as the caller likes, that either replace
// the file whole or leave it exactly as it was.
//
// The bytes go to an unnamed temporary file in the target's folder (a named one where the file
// system has no unnamed files), created 0600 and given the old file's owner, group, extended
// attributes, ACL and permission bits before the first byte, so nobody who may not read the old
// file can read the new bytes. commit() flushes it, checks that the path still names the
// expected file, renames it over the target and flushes the folder. A process killed before
// that leaves nothing behind. A symbolic link is written through, so it stays a link; a missing
// file is created with 0666 less the umask.
class FileReplacement {
 public:
  // Refuses a folder, a file we may not write to, and (with `expected`) a path that no longer
  // names the expected file.
  static Result<FileReplacement> begin(const std::string& path,
                                       const std::optional<FileIdentity>& expected);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  Status write(std::span<const std::uint8_t> bytes);
  // Bytes the file system of the new file can still take, as far as this user may use them.
  Result<std::uint64_t> free_space() const;
  const std::string& path() const { return path_; }
  // Puts the written file in place of the target. After a failure the target is as it was and
  // the temporary file is gone.
  Result<ReplacedFile> commit();
  // Drops everything written; the target stays as it was. Also what the destructor does.
  void abort();

 private:
  FileReplacement(std::string path, std::string target, std::optional<FileIdentity> expected,
                  FileDescriptor file, std::string named_temporary);

  std::string path_;  // as the caller named it, for messages
  std::string target_;
  std::optional<FileIdentity> expected_;
  FileDescriptor file_;
  std::string named_temporary_;  // empty while the file has no name
  AccessChange access_change_;
  bool finished_ = false;
};

// The whole replacement in one call.
Result<ReplacedFile> replace_file_contents(
    const std::string& path, std::span<const std::uint8_t> bytes,
    const std::optional<FileIdentity>& expected = std::nullopt);

}  // namespace palvix::commands

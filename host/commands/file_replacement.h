#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/commands/file_identity.h"
#include "host/result.h"

namespace palvix::commands {

// Writes `bytes` to `path` so that the file is either fully replaced or left exactly as it
// was: the bytes go to a temporary file in the same folder, which is flushed, given the old
// file's permission bits and renamed over the target. A symbolic link is written through, so it
// stays a link. A missing file is created with the default mode (0666 less the umask).
Status replace_file_contents(const std::string& path, std::span<const std::uint8_t> bytes);

// The same replacement written in parts, for files made as they are sent. begin() makes the
// temporary file (unnamed where the file system allows, so a killed process leaves nothing;
// private until it carries the old file's permission bits); append() adds bytes; commit()
// flushes it and renames it over the target, but only while the target is still the file
// `expected` names (a missing target then counts as changed too). abort(), or destruction
// before commit(), leaves the disk as it was.
class StagedReplacement {
 public:
  static Result<StagedReplacement> begin(const std::string& path,
                                         std::optional<FileIdentity> expected = std::nullopt);
  StagedReplacement(StagedReplacement&& other) noexcept;
  StagedReplacement& operator=(StagedReplacement&&) = delete;
  ~StagedReplacement() { abort(); }

  Status append(std::span<const std::uint8_t> bytes);
  // The identity of the file now at the target.
  Result<FileIdentity> commit();
  void abort();
  std::uint64_t size() const { return written_; }

 private:
  StagedReplacement() = default;

  std::string target_;
  std::optional<FileIdentity> expected_;
  int fd_ = -1;
  std::string named_temporary_;  // empty for an unnamed file
  std::uint64_t written_ = 0;
  std::uint64_t flushed_ = 0;
};

}  // namespace palvix::commands

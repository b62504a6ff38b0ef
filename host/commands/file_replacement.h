#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/file_descriptor.h"
#include "base/result.h"
#include "host/commands/file_identity.h"

namespace palvix::commands {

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
  // Puts the written file in place of the target; the answer is the new file's identity. After
  // a failure the target is as it was and the temporary file is gone.
  Result<FileIdentity> commit();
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
  bool finished_ = false;
};

// The whole replacement in one call.
Result<FileIdentity> replace_file_contents(
    const std::string& path, std::span<const std::uint8_t> bytes,
    const std::optional<FileIdentity>& expected = std::nullopt);

}  // namespace palvix::commands

/*
 * Reads one slice of a file into the caller's buffer and vouches that it belongs to a single
 * version of that file. The identity is taken from the open descriptor before the read and
 * compared with a second fstat after it, so a path renamed meanwhile cannot mix two files.
 */
#include "host/commands/pdf_chunk_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_descriptor.h"
#include "base/os_error.h"
#include "host/commands/path_nul_check.h"

namespace palvix::commands {

Result<FileIdentity> read_pdf_chunk(const std::string& path, std::uint64_t offset,
                                    std::size_t length, const std::optional<FileIdentity>& expected,
                                    std::vector<std::uint8_t>& out) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  if (length > kLargestPdfChunk) return os_error(EINVAL);

  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) {
    // A caller that already knew the file is told that it changed, not that it never existed.
    if (expected && errno == ENOENT) return changed_on_disk_error(path);
    return last_os_error();
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return last_os_error();
  if (!S_ISREG(status.st_mode)) {
    return Error{file_name_of(path) + " is not a regular file."};
  }
  const FileIdentity identity = identity_of(status);
  if (expected && identity != *expected) return changed_on_disk_error(path);

  const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
  // Comparing first keeps `size - offset` from wrapping below zero. With size 100, offset 90 and
  // length 50, 10 bytes are wanted; at offset 100 or beyond, none.
  const std::size_t wanted =
      offset >= size ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset));
  // What `out` already holds stays untouched; `start` is where a failed read or a detected change
  // cuts it back to.
  const std::size_t start = out.size();
  out.resize(start + wanted);
  std::size_t filled = 0;
  while (filled < wanted) {
    const ssize_t count = ::pread(file.get(), out.data() + start + filled, wanted - filled,
                                  static_cast<off_t>(offset + filled));
    if (count < 0) {
      if (errno == EINTR) continue;
      // Taken before the resize, which could overwrite errno.
      const Error failure = last_os_error();
      out.resize(start);
      return failure;
    }
    if (count == 0) break;  // the file shrank: the status below tells
    filled += static_cast<std::size_t>(count);
  }
  // A write while we read would leave bytes of two versions under the old identity.
  struct stat after {};
  if (::fstat(file.get(), &after) != 0) return last_os_error();
  if (filled != wanted || identity_of(after) != identity) {
    out.resize(start);
    return changed_while_read_error(path);
  }
  out.resize(start + filled);
  return identity;
}

}  // namespace palvix::commands

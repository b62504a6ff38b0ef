#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "base/byte_buffer_pool.h"
#include "base/file_descriptor.h"
#include "base/os_error.h"
#include "host/commands/file_size_limit.h"
#include "host/commands/path_nul_check.h"
#include "host/commands/pdf_commands.h"

namespace palvix::commands {
namespace {

struct OpenedFile {
  FileDescriptor fd;
  struct stat status;
};

// Opens `path` (following links, as the listing does) without blocking: a FIFO with no writer
// would otherwise hang in open(). Anything but a regular file is refused before a byte is read,
// so a device such as /dev/zero cannot grow memory without bound.
// With `expected`, a file that is gone is a file that changed.
Result<OpenedFile> open_regular_file(const std::string& path,
                                     const std::optional<FileIdentity>& expected = std::nullopt) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.is_open()) {
    if (expected && errno == ENOENT) return changed_on_disk_error(path);
    return last_os_error();
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return last_os_error();
  if (S_ISDIR(status.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(status.st_mode)) return Error{file_name_of(path) + " is not a regular file."};
  return OpenedFile{std::move(fd), status};
}

}  // namespace

Result<FileIdentity> pdf_file_identity(const std::string& path) {
  auto file = open_regular_file(path);
  if (!file) return file.error();
  return identity_of(file->status);
}

Result<PdfFileContents> read_pdf_file(const std::string& path,
                                      const std::optional<FileIdentity>& expected) {
  auto file = open_regular_file(path, expected);
  if (!file) return file.error();
  const FileIdentity identity = identity_of(file->status);
  if (expected && *expected != identity) return changed_on_disk_error(path);
  if (identity.size > kLargestReadableFile) return too_large_error(path, identity.size);

  Bytes bytes;
  try {
    bytes = shared_byte_buffers().take(static_cast<std::size_t>(identity.size));
    bytes.resize(static_cast<std::size_t>(identity.size));
  } catch (const std::bad_alloc&) {
    return Error{"There is not enough memory to open " + file_name_of(path) + " (" +
                 size_in_words(identity.size) + ")."};
  }

  // The size from fstat is the whole file: a byte past it, or a different status afterwards,
  // means another program wrote to the file while it was read.
  std::size_t filled = 0;
  for (;;) {
    std::uint8_t past_end = 0;
    const bool into_buffer = filled < bytes.size();
    std::uint8_t* target = into_buffer ? bytes.data() + filled : &past_end;
    const std::size_t room = into_buffer ? bytes.size() - filled : 1;
    const ssize_t count = ::read(file->fd.get(), target, room);
    if (count < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (count == 0) break;
    if (!into_buffer) return changed_while_read_error(path);
    filled += static_cast<std::size_t>(count);
  }
  struct stat after {};
  if (::fstat(file->fd.get(), &after) != 0) return last_os_error();
  if (filled != bytes.size() || identity_of(after) != identity) {
    return changed_while_read_error(path);
  }
  return PdfFileContents{std::move(bytes), identity};
}

}  // namespace palvix::commands

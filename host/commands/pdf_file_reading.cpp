#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/os_error.h"
#include "host/commands/file_descriptor.h"
#include "host/commands/path_nul_check.h"
#include "host/commands/pdf_commands.h"

namespace palvix::commands {

Result<Bytes> read_pdf_file(const std::string& path) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();

  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return last_os_error();

  Bytes bytes;
  struct stat status {};
  if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    // Only a first guess: the file may grow or shrink while it is read.
    bytes.resize(static_cast<std::size_t>(status.st_size));
  }

  std::size_t filled = 0;
  std::uint8_t overflow[16 * 1024];
  for (;;) {
    const bool into_buffer = filled < bytes.size();
    std::uint8_t* target = into_buffer ? bytes.data() + filled : overflow;
    const std::size_t room = into_buffer ? bytes.size() - filled : sizeof overflow;
    const ssize_t count = ::read(file.get(), target, room);
    if (count < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (count == 0) break;
    if (!into_buffer) bytes.insert(bytes.end(), overflow, overflow + count);
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace palvix::commands

#include "host/commands/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "base/os_error.h"
#include "host/commands/file_descriptor.h"
#include "host/commands/path_nul_check.h"

namespace palvix::commands {
namespace {

// Beyond this many hops the system itself would answer ELOOP.
constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 100;

std::string folder_prefix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Result<std::string> read_link(const std::string& path) {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return last_os_error();
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The file a write to `path` lands in: the path itself, or the end of its chain of links.
Result<std::string> resolve_write_target(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    // A missing path (or one we cannot look at) is written as is; the write reports any error.
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;

    if (char* resolved = ::realpath(current.c_str(), nullptr)) {
      std::string target(resolved);
      std::free(resolved);
      return target;
    }
    if (errno != ENOENT) return last_os_error();

    // A dangling link: follow it by hand so the write creates the file it points to.
    auto target = read_link(current);
    if (!target) return target.error();
    current = target->starts_with('/') ? *target : folder_prefix(current) + *target;
  }
  return os_error(ELOOP);
}

// Permission bits to give the new file, or nullopt when the target does not exist yet. Refuses
// what an in-place write would refuse (a folder, a file we may not write to).
Result<std::optional<mode_t>> existing_permissions(const std::string& target) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) return std::optional<mode_t>();
    return last_os_error();
  }
  if (S_ISDIR(status.st_mode)) return os_error(EISDIR);
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return last_os_error();
  // Set-user/group-ID bits are left behind, as an in-place write would clear them too.
  return std::optional<mode_t>(status.st_mode & 0777);
}

Result<std::string> random_suffix() {
  unsigned char random[6] = {};
  if (::getentropy(random, sizeof random) != 0) return last_os_error();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix;
  for (unsigned char byte : random) {
    suffix.push_back(kHex[byte >> 4]);
    suffix.push_back(kHex[byte & 0xF]);
  }
  return suffix;
}

struct TemporaryFile {
  std::string path;
  int fd = -1;
};

Result<TemporaryFile> create_temporary_file_beside(const std::string& target) {
  const std::string prefix = folder_prefix(target) + ".palvix-write-";
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    auto suffix = random_suffix();
    if (!suffix) return suffix.error();
    std::string path = prefix + *suffix + ".tmp";
    // 0666 lets the umask decide a new file's mode, as creating the file directly would.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return TemporaryFile{std::move(path), fd};
    if (errno != EEXIST) return last_os_error();
  }
  return os_error(EEXIST);
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return ok_status();
}

Status fill_and_close(FileDescriptor& file, std::optional<mode_t> permissions,
                      std::span<const std::uint8_t> bytes) {
  if (permissions && ::fchmod(file.get(), *permissions) != 0) return last_os_error();
  if (auto written = write_all(file.get(), bytes); !written) return written;
  if (::fsync(file.get()) != 0) return last_os_error();
  // Some file systems only report a failed write when the file is closed.
  if (::close(file.release()) != 0) return last_os_error();
  return ok_status();
}

}  // namespace

Status replace_file_contents(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked;
  // An empty path names no file; without this the temporary file would land in the working folder.
  if (path.empty()) return os_error(ENOENT);

  auto target = resolve_write_target(path);
  if (!target) return target.error();
  auto permissions = existing_permissions(*target);
  if (!permissions) return permissions.error();

  auto temporary = create_temporary_file_beside(*target);
  if (!temporary) return temporary.error();

  Status outcome = [&]() -> Status {
    FileDescriptor file(temporary->fd);
    if (auto filled = fill_and_close(file, *permissions, bytes); !filled) return filled;
    if (::rename(temporary->path.c_str(), target->c_str()) != 0) return last_os_error();
    return ok_status();
  }();
  if (!outcome) ::unlink(temporary->path.c_str());
  return outcome;
}

}  // namespace palvix::commands

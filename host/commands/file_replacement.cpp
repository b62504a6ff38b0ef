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
#include <utility>
#include <vector>

#include "host/commands/file_descriptor.h"
#include "host/commands/path_nul_check.h"
#include "host/os_error.h"

namespace palvix::commands {
namespace {

// Beyond this many hops the system itself would answer ELOOP.
constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 100;

// The process's umask, read without setting it (setting it would race with other threads).
mode_t current_umask() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return 022;
  unsigned mask = 022;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
  }
  std::fclose(status);
  return static_cast<mode_t>(mask & 0777);
}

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

namespace {

// Bytes written past the last flush after which their writing back is started, so that the
// flush at commit does not wait for the whole file.
constexpr std::uint64_t kWritebackStep = 16 * 1024 * 1024;

Status check_identity(const std::string& target, const std::optional<FileIdentity>& expected) {
  if (!expected) return ok_status();
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) return changed_on_disk_error(target);
    return last_os_error();
  }
  if (FileIdentity::of(status) != *expected) return changed_on_disk_error(target);
  return ok_status();
}

// An unnamed file in the target's folder, or -1 with errno set.
int open_unnamed_beside(const std::string& target) {
  std::string folder = folder_prefix(target);
  if (folder.empty()) folder = ".";
  return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

}  // namespace

Result<StagedReplacement> StagedReplacement::begin(const std::string& path,
                                                   std::optional<FileIdentity> expected) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  if (path.empty()) return os_error(ENOENT);
  auto target = resolve_write_target(path);
  if (!target) return target.error();
  if (auto same = check_identity(*target, expected); !same) return same.error();
  auto permissions = existing_permissions(*target);
  if (!permissions) return permissions.error();

  StagedReplacement staged;
  staged.target_ = *target;
  staged.expected_ = expected;
  staged.fd_ = open_unnamed_beside(*target);
  if (staged.fd_ < 0) {
    // File systems without unnamed files: a hidden name, removed again on abort.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return last_os_error();
    auto temporary = create_temporary_file_beside(*target);
    if (!temporary) return temporary.error();
    staged.fd_ = temporary->fd;
    staged.named_temporary_ = temporary->path;
    if (::fchmod(staged.fd_, 0600) != 0) return last_os_error();
  }
  const mode_t mode = permissions->value_or(0666 & ~current_umask());
  if (::fchmod(staged.fd_, mode) != 0) return last_os_error();
  return staged;
}

StagedReplacement::StagedReplacement(StagedReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      expected_(other.expected_),
      fd_(std::exchange(other.fd_, -1)),
      named_temporary_(std::move(other.named_temporary_)),
      written_(other.written_),
      flushed_(other.flushed_) {
  other.named_temporary_.clear();
}

Status StagedReplacement::append(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return os_error(EBADF);
  if (auto status = write_all(fd_, bytes); !status) return status;
  written_ += bytes.size();
  if (written_ - flushed_ >= kWritebackStep) {
    ::sync_file_range(fd_, static_cast<off64_t>(flushed_),
                      static_cast<off64_t>(written_ - flushed_), SYNC_FILE_RANGE_WRITE);
    flushed_ = written_;
  }
  return ok_status();
}

Result<FileIdentity> StagedReplacement::commit() {
  if (fd_ < 0) return os_error(EBADF);
  Result<FileIdentity> outcome = [&]() -> Result<FileIdentity> {
    if (::fsync(fd_) != 0) return last_os_error();
    std::string named = named_temporary_;
    if (named.empty()) {
      // The unnamed file gets a hidden name beside the target, then takes the target's place.
      for (int attempt = 0; attempt < kMaxNameAttempts && named.empty(); ++attempt) {
        auto suffix = random_suffix();
        if (!suffix) return suffix.error();
        std::string candidate = folder_prefix(target_) + ".palvix-write-" + *suffix + ".tmp";
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          named = candidate;
        } else if (errno != EEXIST) {
          return last_os_error();
        }
      }
      if (named.empty()) return os_error(EEXIST);
      named_temporary_ = named;
    }
    if (auto same = check_identity(target_, expected_); !same) return same.error();
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return last_os_error();
    if (::rename(named.c_str(), target_.c_str()) != 0) return last_os_error();
    named_temporary_.clear();
    std::string folder = folder_prefix(target_);
    FileDescriptor directory(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return FileIdentity::of(status);
  }();
  abort();
  return outcome;
}

void StagedReplacement::abort() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!named_temporary_.empty()) ::unlink(named_temporary_.c_str());
  named_temporary_.clear();
}

}  // namespace palvix::commands

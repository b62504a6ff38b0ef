#include "host/commands/file_replacement.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "base/file_descriptor.h"
#include "base/os_error.h"
#include "base/random_token.h"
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

std::string folder_of(const std::string& path) {
  const std::string prefix = folder_prefix(path);
  return prefix.empty() ? std::string(".") : prefix;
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

// The target's status, or nullopt when it does not exist yet. Refuses what an in-place write
// would refuse (a folder, a file we may not write to) and a file other than the expected one.
Result<std::optional<struct stat>> existing_target(const std::string& path,
                                                   const std::string& target,
                                                   const std::optional<FileIdentity>& expected) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    if (errno != ENOENT) return last_os_error();
    if (expected) return changed_on_disk_error(path);
    return std::optional<struct stat>();
  }
  if (S_ISDIR(status.st_mode)) return os_error(EISDIR);
  if (expected && identity_of(status) != *expected) return changed_on_disk_error(path);
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return last_os_error();
  return std::optional<struct stat>(status);
}

Result<std::string> random_name_beside(const std::string& target) {
  auto token = random_hex_token(6);
  if (!token) return token.error();
  return folder_prefix(target) + ".palvix-write-" + *token + ".tmp";
}

// The mode a newly created file gets: 0666 less the umask, read without changing it (umask()
// would change it for every thread for a moment).
mode_t default_new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) {
      return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  return 0600;  // unknown umask: the narrowest mode loses nothing
}

struct TemporaryFile {
  FileDescriptor file;
  std::string name;  // empty for an unnamed file
};

Result<TemporaryFile> create_temporary_file_beside(const std::string& target) {
  const int unnamed =
      ::open(folder_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0600);
  if (unnamed >= 0) return TemporaryFile{FileDescriptor(unnamed), std::string()};
  // These mean the file system (or kernel) has no unnamed files; anything else is a real error.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return last_os_error();

  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    auto name = random_name_beside(target);
    if (!name) return name.error();
    const int fd = ::open(name->c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd >= 0) return TemporaryFile{FileDescriptor(fd), std::move(*name)};
    if (errno != EEXIST) return last_os_error();
  }
  return os_error(EEXIST);
}

// What the writer itself could do with the old file, as permission bits of one class.
mode_t writer_access(const std::string& target) {
  mode_t access = 0;
  if (::faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) == 0) access |= 4;
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) access |= 2;
  if (::faccessat(AT_FDCWD, target.c_str(), X_OK, AT_EACCESS) == 0) access |= 1;
  return access;
}

// The old mode for a new file that could not keep the old owner or group. Nobody may gain
// access: the writer, now the owner, keeps what it had; the old owner falls into the group or
// the others and gets no more than it had; the new group's members were others before. Where the
// group bits are an ACL's mask, the owning group's entry is narrowed instead.
mode_t narrowed_mode(mode_t old_mode, const AccessChange& change, mode_t writer,
                     bool group_bits_are_mask) {
  mode_t owner = (old_mode >> 6) & 7;
  mode_t group = (old_mode >> 3) & 7;
  mode_t others = old_mode & 7;
  if (change.owner_changed) {
    group &= owner;
    others &= owner;
    owner = writer;
  }
  if (change.group_changed && !group_bits_are_mask) group &= others;
  return (owner << 6) | (group << 3) | others;
}

// With an ACL beyond the mode, the group bits of the mode are its mask and the owning group has
// an entry of its own: that entry, too, keeps no more than the others had.
Status narrow_owning_group_entry(int fd, mode_t others) {
  acl_t acl = ::acl_get_fd(fd);
  if (acl == nullptr) return last_os_error();
  acl_entry_t entry = nullptr;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag{};
    acl_permset_t permissions = nullptr;
    if (::acl_get_tag_type(entry, &tag) != 0 || tag != ACL_GROUP_OBJ) continue;
    if (::acl_get_permset(entry, &permissions) != 0) break;
    if (!(others & 4)) ::acl_delete_perm(permissions, ACL_READ);
    if (!(others & 2)) ::acl_delete_perm(permissions, ACL_WRITE);
    if (!(others & 1)) ::acl_delete_perm(permissions, ACL_EXECUTE);
  }
  const int set = ::acl_set_fd(fd, acl);
  ::acl_free(acl);
  if (set != 0) return last_os_error();
  return ok_status();
}

// Gives the new file what decides who may read the old one, before it holds a byte.
Result<AccessChange> take_over_access(int fd, const std::string& target,
                                      const std::optional<struct stat>& old) {
  if (!old) {
    if (::fchmod(fd, default_new_file_mode()) != 0) return last_os_error();
    return AccessChange{};
  }
  // The owner only where we may (as root); the group where we belong to it.
  if (::fchown(fd, old->st_uid, old->st_gid) != 0 && ::fchown(fd, -1, old->st_gid) != 0 &&
      errno != EPERM) {
    return last_os_error();
  }
  struct stat now {};
  if (::fstat(fd, &now) != 0) return last_os_error();
  const AccessChange change{now.st_uid != old->st_uid, now.st_gid != old->st_gid};

  FileDescriptor source(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!source.is_open()) return last_os_error();
  // Extended attributes the system may refuse to copy (security labels) only describe the file;
  // the ACL, which decides who reads it, must come along or the write is refused.
  (void)::attr_copy_fd(target.c_str(), source.get(), "", fd, attr_copy_check_permissions, nullptr);
  errno = 0;
  if (::perm_copy_fd(target.c_str(), source.get(), "", fd, nullptr) != 0) {
    return errno != 0 ? last_os_error() : os_error(EPERM);
  }
  // Set-user/group-ID bits are left behind, as an in-place write would clear them too.
  mode_t mode = old->st_mode & 0777;
  if (change.owner_changed || change.group_changed) {
    const bool extended_acl = ::acl_extended_fd(fd) == 1;
    mode = narrowed_mode(mode, change, writer_access(target), extended_acl);
    if (change.group_changed && extended_acl) {
      if (auto narrowed = narrow_owning_group_entry(fd, mode & 7); !narrowed) {
        return narrowed.error();
      }
    }
  }
  if (::fchmod(fd, mode) != 0) return last_os_error();
  return change;
}

// Names an unnamed file. Linking through /proc needs no privilege, unlike AT_EMPTY_PATH.
Result<std::string> link_beside(int fd, const std::string& target) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    auto name = random_name_beside(target);
    if (!name) return name.error();
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return std::move(*name);
    }
    // Without /proc, the direct way (it needs a privilege most users lack).
    if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name->c_str(), AT_EMPTY_PATH) == 0) {
      return std::move(*name);
    }
    if (errno != EEXIST) return last_os_error();
  }
  return os_error(EEXIST);
}

// Makes the rename itself durable. Some file systems cannot flush a folder; the new contents
// are in place by then either way.
void flush_folder_of(const std::string& target) {
  FileDescriptor folder(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.is_open()) (void)::fsync(folder.get());
}

}  // namespace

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

FileReplacement::FileReplacement(std::string path, std::string target,
                                 std::optional<FileIdentity> expected, FileDescriptor file,
                                 std::string named_temporary)
    : path_(std::move(path)),
      target_(std::move(target)),
      expected_(expected),
      file_(std::move(file)),
      named_temporary_(std::move(named_temporary)) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      expected_(other.expected_),
      file_(std::move(other.file_)),
      named_temporary_(std::move(other.named_temporary_)),
      access_change_(other.access_change_),
      finished_(other.finished_) {
  other.finished_ = true;
}

FileReplacement::~FileReplacement() {
  abort();
}

Result<FileReplacement> FileReplacement::begin(const std::string& path,
                                               const std::optional<FileIdentity>& expected) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  // An empty path names no file; without this the temporary file would land in the working folder.
  if (path.empty()) return os_error(ENOENT);

  auto target = resolve_write_target(path);
  if (!target) return target.error();
  auto old = existing_target(path, *target, expected);
  if (!old) return old.error();

  auto temporary = create_temporary_file_beside(*target);
  if (!temporary) return temporary.error();
  FileReplacement replacement(path, *target, expected, std::move(temporary->file),
                              std::move(temporary->name));
  auto taken = take_over_access(replacement.file_.get(), *target, *old);
  if (!taken) return taken.error();  // the destructor removes the temporary file
  replacement.access_change_ = *taken;
  return replacement;
}

Status FileReplacement::write(std::span<const std::uint8_t> bytes) {
  if (finished_ || !file_.is_open()) return os_error(EBADF);
  return write_all(file_.get(), bytes);
}

Result<std::uint64_t> FileReplacement::free_space() const {
  if (finished_ || !file_.is_open()) return os_error(EBADF);
  struct statvfs status {};
  if (::fstatvfs(file_.get(), &status) != 0) return last_os_error();
  return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

Result<ReplacedFile> FileReplacement::commit() {
  if (finished_ || !file_.is_open()) return os_error(EBADF);
  Result<ReplacedFile> outcome = [&]() -> Result<ReplacedFile> {
    if (::fsync(file_.get()) != 0) return last_os_error();
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) return last_os_error();
    if (named_temporary_.empty()) {
      auto name = link_beside(file_.get(), target_);
      if (!name) return name.error();
      named_temporary_ = std::move(*name);
    }
    // Some file systems only report a failed write when the file is closed.
    if (::close(file_.release()) != 0) return last_os_error();

    // As late as possible: another program may have replaced the file while we wrote.
    if (expected_) {
      if (auto same = ensure_same_file(target_, *expected_, path_); !same) return same.error();
    }
    if (::rename(named_temporary_.c_str(), target_.c_str()) != 0) return last_os_error();
    named_temporary_.clear();
    flush_folder_of(target_);
    return ReplacedFile{identity_of(status), access_change_};
  }();
  abort();
  return outcome;
}

void FileReplacement::abort() {
  if (finished_) return;
  finished_ = true;
  if (file_.is_open()) ::close(file_.release());
  if (!named_temporary_.empty()) ::unlink(named_temporary_.c_str());
}

void to_json(nlohmann::ordered_json& json, const ReplacedFile& replaced) {
  to_json(json, replaced.identity);
  if (replaced.access_change.owner_changed) json["ownerChanged"] = true;
  if (replaced.access_change.group_changed) json["groupChanged"] = true;
}

Result<ReplacedFile> replace_file_contents(const std::string& path,
                                           std::span<const std::uint8_t> bytes,
                                           const std::optional<FileIdentity>& expected) {
  auto replacement = FileReplacement::begin(path, expected);
  if (!replacement) return replacement.error();
  if (auto written = replacement->write(bytes); !written) return written.error();
  return replacement->commit();
}

}  // namespace palvix::commands

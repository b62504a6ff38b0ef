#include "updater/administrator_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/file_descriptor.h"
#include "base/os_error.h"
#include "updater/bundle_location.h"
#include "updater/bundle_swap.h"
#include "updater/minisign_verifier.h"
#include "updater/package_extractor.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPkexec = "/usr/bin/pkexec";

// One read of the file into memory: everything later works on these bytes, never on the file,
// which the user's account can still rewrite.
Result<std::vector<std::uint8_t>> read_package_file(const fs::path& path, std::uint64_t limit) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return Error{os_error_text(errno)};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Error{os_error_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"The update package is not a regular file"};
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{os_error_text(errno)};
    if (n == 0) return bytes;
    if (static_cast<std::uint64_t>(n) > limit - bytes.size()) {
      return Error{package_too_large_message(limit)};
    }
    bytes.insert(bytes.end(), block, block + n);
  }
}

bool owned_and_not_shared(const fs::path& path, uid_t owner) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && st.st_uid == owner &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Status own_tree(const fs::path& root, uid_t uid, gid_t gid) {
  if (::lchown(root.c_str(), uid, gid) != 0) return Error{os_error_text(errno)};
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (::lchown(it->path().c_str(), uid, gid) != 0) return Error{os_error_text(errno)};
  }
  if (error) return Error{os_error_text(error)};
  return ok_status();
}

}  // namespace

std::vector<std::string> administrator_install_command(const fs::path& executable,
                                                       const fs::path& package_file,
                                                       std::string_view signature) {
  return {kPkexec, executable.string(), kInstallModeFlag, package_file.string(),
          std::string(signature)};
}

Status check_administrator_executable(const fs::path& executable, uid_t owner) {
  struct stat st;
  if (::lstat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !owned_and_not_shared(executable, owner) ||
      !owned_and_not_shared(executable.parent_path(), owner)) {
    return Error{
        "The installed application is not protected from the user's account, so it "
        "is not updated with administrator rights"};
  }
  return ok_status();
}

Status install_as_administrator(const fs::path& package_file, std::string_view signature,
                                const UpdaterSettings& settings, const fs::path& bundle_location) {
  auto package = read_package_file(package_file, settings.limits.max_package_bytes);
  if (!package) return package.error();
  if (auto s = verify_minisign(*package, settings.pubkey, signature); !s) return s;
  if (!is_palvix_bundle(bundle_location)) {
    return Error{"Refusing to replace `" + bundle_location.string() +
                 "`: it is not a Palvix application folder"};
  }

  // mkdtemp's 0700 keeps every other account out of everything below it.
  TempDirs temp_dirs;
  auto staging = make_temp_dir(bundle_location.parent_path(), ".palvix-update-");
  if (!staging) return staging.error();
  temp_dirs.add(*staging);
  const fs::path unpacked = *staging / "new";
  if (::mkdir(unpacked.c_str(), 0700) != 0) return Error{os_error_text(errno)};
  if (auto s = extract_package(*package, unpacked); !s) return s;
  if (auto s = check_unpacked_bundle(unpacked); !s) return s;
  // The folder's group may come from a set-group-id parent; nothing of it stays the user's.
  if (auto s = own_tree(unpacked, ::geteuid(), ::getegid()); !s) return s;

  const fs::path aside = *staging / "old";
  if (auto error = system_rename(bundle_location, aside)) return Error{os_error_text(error)};
  if (auto s = move_bundle_in(unpacked, bundle_location, aside, system_rename); !s) return s;
  touch_bundle(bundle_location);
  return ok_status();
}

}  // namespace palvix::updater

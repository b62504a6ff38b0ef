#include "updater/administrator_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "base/file_descriptor.h"
#include "base/os_error.h"
#include "updater/bundle_location.h"
#include "updater/bundle_swap.h"
#include "updater/minisign_verifier.h"
#include "updater/package_extractor.h"
#include "updater/protected_path.h"
#include "updater/signed_release.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPkexec = "/usr/bin/pkexec";

// The path is the user's to name: it is looked at without being opened (a device or a fifo
// would act on open), and only a regular file is then opened for reading.
Result<FileDescriptor> open_package_file(const fs::path& path) {
#if defined(O_PATH)
  FileDescriptor handle(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
#else
  FileDescriptor handle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
#endif
  if (!handle.is_open()) return Error{os_error_text(errno)};
  struct stat st;
  if (::fstat(handle.get(), &st) != 0) return Error{os_error_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"The update package is not a regular file"};
#if defined(O_PATH)
  const std::string reopen = "/proc/self/fd/" + std::to_string(handle.get());
  FileDescriptor fd(::open(reopen.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) return Error{os_error_text(errno)};
  return fd;
#else
  return handle;
#endif
}

// One read of the file into memory: everything later works on these bytes, never on the file,
// which the user's account can still rewrite.
Result<std::vector<std::uint8_t>> read_package_file(const fs::path& path, std::uint64_t limit) {
  auto opened = open_package_file(path);
  if (!opened) return opened.error();
  const FileDescriptor fd = std::move(*opened);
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
  Status protection = check_protected_path(executable, owner);
  if (protection && (::lstat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
    protection = Error{"`" + executable.string() + "` is not a regular file"};
  }
  if (!protection) {
    return Error{
        "The installed application is not protected from the user's account, so it is not "
        "updated with administrator rights: " +
        protection.error().message};
  }
  return ok_status();
}

Status install_as_administrator(const AdministratorInstall& install) {
  // Before anything else: the folders named by this executable's own path decide what is
  // replaced, and another account must not have been able to swap them.
  if (auto s = check_administrator_executable(install.executable); !s) return s;
  auto bundle = bundle_location_for(install.executable);
  if (!bundle) return bundle.error();
  const fs::path& bundle_location = *bundle;
  if (auto s = recover_interrupted_swap(bundle_location); !s) return s;

  const UpdaterSettings& settings = install.settings;
  auto package = read_package_file(install.package_file, settings.limits.max_package_bytes);
  if (!package) return package.error();
  auto comment = verified_trusted_comment(*package, settings.pubkey, install.signature);
  if (!comment) return comment.error();
  if (auto s = check_signed_release(*comment, {.running = install.running_version,
                                               .platform = install.platform,
                                               .offered = std::nullopt,
                                               .allow_downgrades = false});
      !s) {
    return s;
  }
  if (!is_palvix_bundle(bundle_location)) {
    return Error{"Refusing to replace `" + bundle_location.string() +
                 "`: it is not a Palvix application folder"};
  }

  // The bundle's parent passed the protection check, so no other account can reach the staging
  // folder; mkdtemp's 0700 keeps them out of everything below it as well.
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
  if (auto error = swap_bundle(unpacked, bundle_location, aside))
    return Error{os_error_text(error)};
  touch_bundle(bundle_location);
  return ok_status();
}

}  // namespace palvix::updater

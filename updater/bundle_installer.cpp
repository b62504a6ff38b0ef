#include "updater/bundle_installer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_descriptor.h"
#include "base/os_error.h"
#include "updater/administrator_install.h"
#include "updater/bundle_location.h"
#include "updater/package_extractor.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;

bool is_permission_error(const std::error_code& error) {
  return error.category() == std::system_category() &&
         (error.value() == EACCES || error.value() == EPERM);
}

// The copy of the package handed to the administrator step; only this account can reach it,
// and the step verifies what it reads anyway.
Status write_private_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.is_open()) return Error{os_error_text(errno)};
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{os_error_text(errno)};
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd.release()) != 0) return Error{os_error_text(errno)};
  return ok_status();
}

}  // namespace

Status install_package(std::span<const std::uint8_t> package, std::string_view signature,
                       const fs::path& bundle_location, ElevationRunner& elevation,
                       const InstallOptions& options) {
  if (auto s = recover_interrupted_swap(bundle_location); !s) return s;
  if (!is_palvix_bundle(bundle_location)) {
    return Error{"Refusing to replace `" + bundle_location.string() +
                 "`: it is not a Palvix application folder"};
  }

  fs::path temp_root = options.temp_root;
  if (temp_root.empty()) {
    std::error_code error;
    temp_root = fs::temp_directory_path(error);
    if (error) return Error{os_error_text(error)};
  }
  TempDirs temp_dirs;
  auto backup_dir = make_temp_dir(temp_root, "palvix-update-backup-");
  if (!backup_dir) return backup_dir.error();
  temp_dirs.add(*backup_dir);
  auto extract_dir = make_temp_dir(temp_root, "palvix-update-extract-");
  if (!extract_dir) return extract_dir.error();
  temp_dirs.add(*extract_dir);

  // Also run before an administrator step, so a bad package fails without a prompt.
  if (auto s = extract_package(package, *extract_dir); !s) return s;
  if (auto s = check_unpacked_bundle(*extract_dir); !s) return s;

  // Asked first: moving the bundle into a temporary folder on another file system reports a
  // cross-device error before any permission check, and would never reach the prompt.
  const fs::path moved_aside = *backup_dir / "current_app";
  const SwapOptions swap{.rename = options.rename, .after_step = options.after_swap_step};
  const std::error_code swap_error =
      ::faccessat(AT_FDCWD, bundle_location.parent_path().c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
              errno == EACCES
          ? std::error_code(EACCES, std::system_category())
          : swap_bundle(*extract_dir, bundle_location, moved_aside, swap);
  if (swap_error && !is_permission_error(swap_error)) return Error{os_error_text(swap_error)};
  if (swap_error) {
    const fs::path executable = bundle_executable(bundle_location);
    if (auto s = check_administrator_executable(executable, options.administrator); !s) return s;
    const fs::path package_file = *backup_dir / "package.tar.gz";
    if (auto s = write_private_file(package_file, package); !s) return s;
    auto status = elevation.run(administrator_install_command(executable, package_file, signature));
    if (!status || *status != 0) return Error{kElevatedMoveFailedMessage};
  }

  touch_bundle(bundle_location);
  return ok_status();
}

}  // namespace palvix::updater

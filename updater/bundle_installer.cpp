#include "updater/bundle_installer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "base/os_error.h"
#include "updater/bundle_location.h"
#include "updater/package_extractor.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPkexec = "/usr/bin/pkexec";
constexpr const char* kShell = "/bin/sh";
constexpr const char* kMoveScript = "rm -rf -- \"$1\" && mv -f -- \"$2\" \"$1\"";

std::error_code system_rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return {errno, std::system_category()};
  return {};
}

Result<fs::path> make_temp_dir(const fs::path& root, const std::string& prefix) {
  std::string pattern = (root / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return Error{os_error_text(errno)};
  return fs::path(pattern);
}

// Removes the temporary folders however install_package leaves.
class TempDirs {
 public:
  ~TempDirs() {
    std::error_code ignored;
    for (const auto& dir : dirs_) fs::remove_all(dir, ignored);
  }
  void add(const fs::path& dir) { dirs_.push_back(dir); }

 private:
  std::vector<fs::path> dirs_;
};

bool is_permission_error(const std::error_code& error) {
  return error.category() == std::system_category() &&
         (error.value() == EACCES || error.value() == EPERM);
}

}  // namespace

std::vector<std::string> administrator_move_command(const fs::path& bundle_location,
                                                    const fs::path& extracted) {
  return {kPkexec, kShell, "-c", kMoveScript, "sh", bundle_location.string(), extracted.string()};
}

Status install_package(std::span<const std::uint8_t> package, const fs::path& bundle_location,
                       ElevationRunner& elevation, const InstallOptions& options) {
  if (!is_palvix_bundle(bundle_location)) {
    return Error{"Refusing to replace `" + bundle_location.string() +
                 "`: it is not a Palvix application folder"};
  }
  const auto rename = options.rename ? options.rename : system_rename;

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

  if (auto s = extract_package(package, *extract_dir); !s) return s;

  const fs::path moved_aside = *backup_dir / "current_app";
  const std::error_code aside_error = rename(bundle_location, moved_aside);
  if (!aside_error) {
    std::error_code error;
    fs::remove_all(bundle_location, error);
    if (!error) error = rename(*extract_dir, bundle_location);
    if (error) {
      // Put the old bundle back so that a failed update never leaves the app missing.
      std::error_code ignored;
      fs::remove_all(bundle_location, ignored);
      (void)rename(moved_aside, bundle_location);
      return Error{os_error_text(error)};
    }
  } else if (is_permission_error(aside_error)) {
    auto status = elevation.run(administrator_move_command(bundle_location, *extract_dir));
    if (!status || *status != 0) return Error{kElevatedMoveFailedMessage};
  } else {
    return Error{os_error_text(aside_error)};
  }

  // Renews the bundle's modification time; a failure changes nothing that matters.
  (void)::utimensat(AT_FDCWD, bundle_location.c_str(), nullptr, 0);
  return ok_status();
}

}  // namespace palvix::updater

#include "updater/bundle_swap.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/os_error.h"

namespace palvix::updater {

namespace fs = std::filesystem;

std::error_code system_rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return {errno, std::system_category()};
  return {};
}

Result<fs::path> make_temp_dir(const fs::path& root, const std::string& prefix) {
  std::string pattern = (root / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return Error{os_error_text(errno)};
  return fs::path(pattern);
}

TempDirs::~TempDirs() {
  std::error_code ignored;
  for (const auto& dir : dirs_) fs::remove_all(dir, ignored);
}

Status move_bundle_in(const fs::path& unpacked, const fs::path& location, const fs::path& aside,
                      const RenameFunction& rename) {
  std::error_code error;
  fs::remove_all(location, error);
  if (!error) error = rename(unpacked, location);
  if (!error) return ok_status();
  std::error_code ignored;
  fs::remove_all(location, ignored);
  (void)rename(aside, location);
  return Error{os_error_text(error)};
}

void touch_bundle(const fs::path& location) {
  (void)::utimensat(AT_FDCWD, location.c_str(), nullptr, 0);
}

}  // namespace palvix::updater

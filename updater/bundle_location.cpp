#include "updater/bundle_location.h"

#include <sys/stat.h>

namespace palvix::updater {
namespace {

bool has_parent(const std::filesystem::path& p) {
  return p.has_parent_path() && p.parent_path() != p;
}

bool is_regular_file_not_link(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<std::filesystem::path> bundle_location_for(const std::filesystem::path& executable) {
  if (!has_parent(executable)) return Error{kBundleLocationMessage};
  std::filesystem::path location = executable.parent_path();
  if (location.native().find("Contents/MacOS") != std::string::npos) {
    for (int i = 0; i < 2; ++i) {
      if (!has_parent(location)) return Error{kBundleLocationMessage};
      location = location.parent_path();
    }
  }
  return location;
}

bool is_palvix_bundle(const std::filesystem::path& location) {
#if defined(__APPLE__)
  return is_regular_file_not_link(location / "Contents" / "Info.plist");
#else
  return is_regular_file_not_link(location / kBundleMarkerName);
#endif
}

std::filesystem::path bundle_executable(const std::filesystem::path& location) {
#if defined(__APPLE__)
  return location / "Contents" / "MacOS" / "palvix";
#else
  return location / "palvix";
#endif
}

Status check_unpacked_bundle(const std::filesystem::path& location) {
  struct stat st;
  const auto executable = bundle_executable(location);
  const bool runnable =
      ::lstat(executable.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
  if (!is_palvix_bundle(location) || !runnable) return Error{kNotABundleMessage};
  return ok_status();
}

}  // namespace palvix::updater

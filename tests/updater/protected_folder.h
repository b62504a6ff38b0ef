#pragma once

#include <filesystem>
#include <string_view>

namespace palvix::updater::testing {

// A fresh folder, mode 0755, in a place where every folder above belongs to root and nobody
// else may write (the system's temporary folder is writable by all): what the administrator
// step demands of an installed bundle's folders. Removed with its contents at the end; empty
// when this machine offers no such place or the test does not run as root.
class ProtectedFolder {
 public:
  ProtectedFolder();
  ~ProtectedFolder();
  ProtectedFolder(const ProtectedFolder&) = delete;
  ProtectedFolder& operator=(const ProtectedFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace palvix::updater::testing

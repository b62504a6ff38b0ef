#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.h"

namespace palvix::updater {

using RenameFunction = std::function<std::error_code(const std::filesystem::path& from,
                                                     const std::filesystem::path& to)>;

std::error_code system_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// A new folder `prefix` + random characters inside `root`, mode 0700.
Result<std::filesystem::path> make_temp_dir(const std::filesystem::path& root,
                                            const std::string& prefix);

// Removes the installation's temporary folders with their contents, whatever the outcome.
class TempDirs {
 public:
  TempDirs() = default;
  TempDirs(const TempDirs&) = delete;
  TempDirs& operator=(const TempDirs&) = delete;
  ~TempDirs();
  void add(const std::filesystem::path& dir) { dirs_.push_back(dir); }

 private:
  std::vector<std::filesystem::path> dirs_;
};

// Second half of a swap, once the old bundle is at `aside`: moves `unpacked` to `location`. If
// that fails the old bundle is put back, so a failed update never leaves the app missing.
Status move_bundle_in(const std::filesystem::path& unpacked, const std::filesystem::path& location,
                      const std::filesystem::path& aside, const RenameFunction& rename);

// Renews the bundle's modification time; a failure changes nothing that matters.
void touch_bundle(const std::filesystem::path& location);

}  // namespace palvix::updater

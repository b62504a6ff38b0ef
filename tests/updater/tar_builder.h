/*
 * Describes archive entries for tests as plain values, with one factory for each common kind, and
 * declares the function that packs them. The factories leave mtime at its default, and callers
 * change fields afterwards for anything unusual, such as a device node.
 */
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace palvix::updater::testing {

struct TarEntry {
  enum class Type { kFile, kDir, kSymlink, kHardlink, kCharDevice };
  std::string path;
  Type type = Type::kFile;
  std::string content;  // file data
  std::string link;     // symlink or hard-link target
  mode_t perm = 0644;
  time_t mtime = 1600000000;

  static TarEntry file(std::string path, std::string content, mode_t perm = 0644) {
    return {std::move(path), Type::kFile, std::move(content), "", perm};
  }
  static TarEntry dir(std::string path, mode_t perm = 0755) {
    return {std::move(path), Type::kDir, "", "", perm};
  }
  static TarEntry symlink(std::string path, std::string target) {
    return {std::move(path), Type::kSymlink, "", std::move(target), 0777};
  }
  // The target is a path within the archive, top folder included, whereas a symlink's target is
  // relative to the link's own folder.
  static TarEntry hardlink(std::string path, std::string target) {
    return {std::move(path), Type::kHardlink, "", std::move(target), 0644};
  }
};

// A gzip-compressed tar archive of the entries, in order, made with libarchive's writer.
std::vector<std::uint8_t> build_tar_gz(const std::vector<TarEntry>& entries);

}  // namespace palvix::updater::testing

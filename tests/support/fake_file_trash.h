/*
 * Moves files into a Trash-shaped folder with a plain rename, so that a test can look at the
 * result on disk. A path is first checked against the refused prefix, then gets a free name, an
 * info file and the move, in that order.
 */
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/commands/file_trash.h"

namespace palvix::test_support {

// A Trash folder laid out as freedesktop.org desktops keep it (files/, info/), which
// refuses files under `no_trash_under`, as a volume without a Trash does.
class FakeFileTrash final : public commands::FileTrash {
 public:
  explicit FakeFileTrash(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_ / "files");
    std::filesystem::create_directories(folder_ / "info");
  }

  std::string no_trash_under;

  bool can_trash(const std::string& path) override { return !refused(path); }

  Result<commands::TrashedFile> trash(const std::string& path) override {
    if (refused(path)) return commands::no_trash_error(path);
    std::string name = std::filesystem::path(path).filename();
    // The first file keeps its name and later ones count from 2: with `a.txt` there, the next
    // becomes `a.txt.2`, then `a.txt.3`.
    for (int n = 2; std::filesystem::exists(folder_ / "files" / name, ignored_); n++) {
      name = std::filesystem::path(path).filename().string() + "." + std::to_string(n);
    }
    const commands::TrashedFile trashed{folder_ / "files" / name,
                                        folder_ / "info" / (name + ".trashinfo")};
    std::ofstream(trashed.info_path)
        << "[Trash Info]\nPath=" << path << "\nDeletionDate=2026-12-17T15:00:00\n";
    // A rename cannot cross file systems, so the file and the Trash folder have to share one.
    if (std::rename(path.c_str(), trashed.path.c_str()) != 0) return Error{"rename failed"};
    return trashed;
  }

 private:
  bool refused(const std::string& path) const {
    // Compares text, not path components: `/mnt/a` refuses `/mnt/ab/x` too. An empty prefix would
    // match any path, hence the check before it.
    return !no_trash_under.empty() && path.rfind(no_trash_under, 0) == 0;
  }

  std::filesystem::path folder_;
  std::error_code ignored_;
};

}  // namespace palvix::test_support

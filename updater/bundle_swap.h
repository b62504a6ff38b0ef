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

// The steps of a swap, in order; the exchange skips the journal and the separate moves.
enum class SwapStep { kFlushed, kJournalWritten, kMovedAside, kMovedIn, kFoldersFlushed };

struct SwapOptions {
  // When set, the swap takes two renames with a journal instead of the one-step exchange (tests
  // substitute it to simulate refused or failing moves).
  RenameFunction rename;
  // Called after each step; tests end the process there to play a crash.
  std::function<void(SwapStep)> after_step;
};

// Puts the unpacked bundle (complete, on the bundle's file system) at `location`. The new tree
// is flushed to disk first; then the two folders trade places in one step where the file
// system can (renameat2 with RENAME_EXCHANGE: the old bundle ends up at `unpacked`), else the
// old bundle moves to `aside` and the new one in, under a journal beside the bundle that
// recover_interrupted_swap reads after a crash; the folders are flushed last. Returns the
// error of the step that failed: when the first move fails nothing has changed, and a failed
// move in puts the old bundle back.
std::error_code swap_bundle(const std::filesystem::path& unpacked,
                            const std::filesystem::path& location,
                            const std::filesystem::path& aside, const SwapOptions& options = {});

// Run at start and before each installation: after a crash between the two moves of a swap,
// puts the old bundle back (or, when it is gone, the new one in) and removes the journal.
Status recover_interrupted_swap(const std::filesystem::path& location);

// Renews the bundle's modification time; a failure changes nothing that matters.
void touch_bundle(const std::filesystem::path& location);

}  // namespace palvix::updater

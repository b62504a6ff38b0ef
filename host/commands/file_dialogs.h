#pragma once

#include <optional>
#include <string>
#include <vector>

namespace palvix::commands {

struct SaveDialogOptions {
  std::string proposed_name;
  std::string filter_name;
  std::vector<std::string> extensions;
};

// The native folder picker and save dialog. Both are modal: they return once the user is done.
// Paths are the platform's bytes, not necessarily UTF-8. nullopt means the user cancelled.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::string> pick_folder() = 0;
  virtual std::optional<std::string> choose_save_path(const SaveDialogOptions& options) = 0;
};

}  // namespace palvix::commands

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace palvix::test_support {

// A fresh folder under the system's temporary folder, removed with everything in it (folders a
// test locked included) when the object goes away.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const {
    return std::filesystem::path(path_) / name;
  }

  // Sorted names of the folder's entries, to show that nothing was left behind.
  std::string entry_names() const;

 private:
  std::string path_;
};

// Writes `content`, making the missing parent folders first.
void write_file(const std::filesystem::path& path, std::string_view content);
std::string read_file(const std::filesystem::path& path);
bool is_empty_folder(const std::filesystem::path& path);

}  // namespace palvix::test_support

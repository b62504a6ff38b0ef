#pragma once

#include <string>
#include <string_view>

namespace palvix::commands::testing {

// A fresh folder under /tmp, removed with everything in it when the object goes away.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Sorted names of the folder's entries, to show that nothing was left behind.
  std::string entry_names() const;

 private:
  std::string path_;
};

void write_file(const std::string& path, std::string_view content);
std::string read_file(const std::string& path);

}  // namespace palvix::commands::testing

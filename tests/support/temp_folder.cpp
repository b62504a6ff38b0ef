/*
 * Makes a uniquely named folder for a test and clears it away again, with small helpers to write,
 * read and list files. Setting up, writing and reading throw on failure, while the clean-up drops
 * its errors because a destructor must not throw.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace palvix::test_support {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
  // holds the real name.
  std::string pattern = (fs::temp_directory_path() / "palvix-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests may lock folders; open them again so everything can be removed.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Rights are added before the iterator steps into the folder, so a locked one can be listed in
    // turn. is_directory follows links, so links are left out to keep the change inside this tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::string TempFolder::entry_names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorted, the entries `b` and `a` give "a b".
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

void write_file(const fs::path& path, std::string_view content) {
  std::error_code ignored;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_empty_folder(const fs::path& path) {
  // is_empty throws for a missing path, so the first check turns that case into false.
  return fs::is_directory(path) && fs::is_empty(path);
}

}  // namespace palvix::test_support

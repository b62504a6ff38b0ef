// The property list the updater reads when it restarts a bundle: Contents/Info.plist (XML or
// binary), whose CFBundleExecutable names the program to start. Whatever the list holds, the
// restart runs the bundle's own executable or a plain file name beside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "updater/relaunch.h"

namespace {

namespace fs = std::filesystem;

const fs::path& work_root();

void remove_work_root() {
  std::error_code ignored;
  fs::remove_all(work_root(), ignored);
}

// Never destroyed, so that the clean-up at exit still finds it.
const fs::path& work_root() {
  static const fs::path* root = [] {
    std::string pattern = (fs::temp_directory_path() / "palvix-fuzz-plist-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    std::atexit(remove_work_root);
    return new fs::path(pattern);
  }();
  return *root;
}

const fs::path& macos_folder() {
  static const fs::path folder = [] {
    const fs::path macos = work_root() / "Palvix.app" / "Contents" / "MacOS";
    fs::create_directories(macos);
    return macos;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path executable = macos_folder() / "palvix";
  {
    std::ofstream list(macos_folder().parent_path() / "Info.plist",
                       std::ios::binary | std::ios::trunc);
    list.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const fs::path target = palvix::updater::relaunch_target(executable);
  FUZZ_CHECK(target == executable || target.parent_path() == macos_folder());
  const std::string name = target.filename().string();
  FUZZ_CHECK(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos);
  return 0;
}

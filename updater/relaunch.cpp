/*
 * Starts the application again, choosing the program from the bundle's property list as it is on
 * disk at that moment. An update may have changed the main executable's name, so the running path
 * is only the fallback. The arguments are passed on without the old program name, which the
 * starter replaces with the new one.
 */
#include "updater/relaunch.h"

#include <plist/plist.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "updater/executable_path.h"
#include "updater/process_spawn.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;

struct PlistDeleter {
  void operator()(plist_t p) const { plist_free(p); }
};

// CFBundleExecutable of an XML or binary property list; empty when absent or unreadable.
std::string bundle_executable_name(const fs::path& info_plist) {
  std::ifstream in(info_plist, std::ios::binary);
  if (!in) return {};
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The parser takes a 32-bit length, so a larger file is refused before the cast could cut its
  // size.
  if (data.empty() || data.size() > UINT32_MAX) return {};
  plist_t raw = nullptr;
  plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &raw);
  std::unique_ptr<void, PlistDeleter> root(raw);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return {};
  // The item and its text belong to root, so they are not freed here and the name is copied out
  // before root goes.
  plist_t item = plist_dict_get_item(root.get(), "CFBundleExecutable");
  if (!item || plist_get_node_type(item) != PLIST_STRING) return {};
  uint64_t length = 0;
  const char* value = plist_get_string_ptr(item, &length);
  // A NUL byte inside the string names no file (and the library's copying getter aborts on it).
  if (!value || std::strlen(value) != length) return {};
  return std::string(value, length);
}

}  // namespace

fs::path relaunch_target(const fs::path& executable) {
  const fs::path macos = executable.parent_path();
  const fs::path contents = macos.parent_path();
  // For /x/Demo.app/Contents/MacOS/old with the listed name "new", the result is
  // /x/Demo.app/Contents/MacOS/new. Outside this layout no property list is read.
  if (macos.filename() == "MacOS" && contents.filename() == "Contents") {
    const std::string name = bundle_executable_name(contents / "Info.plist");
    // Only a plain file name inside MacOS is taken; anything else keeps the running executable.
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
      return macos / name;
    }
  }
  return executable;
}

std::vector<std::string> relaunch_arguments(const std::vector<std::string>& process_arguments) {
  if (process_arguments.empty()) return {};
  // Skips the program name; the empty case is handled above because begin() + 1 would pass the
  // end.
  return {process_arguments.begin() + 1, process_arguments.end()};
}

Status SpawnProcessStarter::start(const fs::path& program,
                                  const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto pid = spawn_process(program.string(), argv);
  if (!pid) return pid.error();
  return ok_status();
}

// The result of the start is dropped, so a caller is not told when it fails.
void relaunch(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
              ProcessStarter& starter) {
  (void)starter.start(relaunch_target(executable), arguments);
}

}  // namespace palvix::updater

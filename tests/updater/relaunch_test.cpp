/*
 * Checks the steps of starting the program again after an update: which executable to run, which
 * arguments to pass on, and the actual start of a process. The target tests write Info.plist files
 * made with libplist into temporary folders and compare the path relaunch_target returns. The
 * starter test runs a real shell and watches for the file it writes.
 */
#include "updater/relaunch.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_file;

enum class PlistForm { kXml, kBinary };

// Serialises a small Info.plist. The dictionary takes ownership of executable_value, so plist_free
// on the dictionary releases both; a null value leaves the CFBundleExecutable key out.
std::string info_plist(PlistForm form, plist_t executable_value) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string("com.palvix.app"));
  if (executable_value) plist_dict_set_item(dict, "CFBundleExecutable", executable_value);
  char* data = nullptr;
  uint32_t length = 0;
  if (form == PlistForm::kXml) {
    plist_to_xml(dict, &data, &length);
  } else {
    plist_to_bin(dict, &data, &length);
  }
  // The length is passed explicitly because the binary form may contain NUL bytes.
  std::string out(data, length);
  std::free(data);
  plist_free(dict);
  return out;
}

// The list's text with a NUL byte inside the executable's name.
std::string with_nul_in_name(std::string xml) {
  // Both strings are 11 bytes long. The explicit count keeps the part after the NUL, where a plain
  // literal would end after "palvix".
  return xml.replace(xml.find("palvix-next"), 11, std::string("palvix\0next", 11));
}

// Only Info.plist is written, never the executables, so the expected targets do not depend on
// those existing. A list that yields no usable name must fall back to the running path.
TEST(RelaunchTest, TargetInsideABundleComesFromInfoPlist) {
  TempFolder tmp;
  const fs::path macos = tmp / "Palvix.app/Contents/MacOS";
  const fs::path running = macos / "palvix";
  const fs::path plist = tmp / "Palvix.app/Contents/Info.plist";
  struct Case {
    const char* name;
    std::string contents;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"xml", info_plist(PlistForm::kXml, plist_new_string("palvix-next")), macos / "palvix-next"},
      {"binary", info_plist(PlistForm::kBinary, plist_new_string("palvix-next")),
       macos / "palvix-next"},
      {"no key", info_plist(PlistForm::kXml, nullptr), running},
      {"key not a string", info_plist(PlistForm::kBinary, plist_new_bool(1)), running},
      {"not a property list", "garbage", running},
      {"name holding a NUL byte",
       with_nul_in_name(info_plist(PlistForm::kXml, plist_new_string("palvix-next"))), running},
  };
  for (const auto& c : cases) {
    write_file(plist, c.contents);
    EXPECT_EQ(relaunch_target(running), c.expected) << c.name;
  }
  fs::remove(plist);
  EXPECT_EQ(relaunch_target(running), running) << "missing Info.plist";
}

TEST(RelaunchTest, TargetOutsideABundleIsTheRunningExecutable) {
  TempFolder tmp;
  write_file(tmp / "palvix/Contents/Info.plist",
             info_plist(PlistForm::kXml, plist_new_string("other")));
  EXPECT_EQ(relaunch_target(tmp / "palvix/palvix"), tmp / "palvix/palvix");
  EXPECT_EQ(relaunch_target(tmp / "palvix/Contents/palvix"), tmp / "palvix/Contents/palvix");
}

TEST(RelaunchTest, ArgumentsDropTheProgramName) {
  EXPECT_EQ(relaunch_arguments({"/opt/palvix/palvix", "--flag", "two words"}),
            (std::vector<std::string>{"--flag", "two words"}));
  EXPECT_TRUE(relaunch_arguments({"/opt/palvix/palvix"}).empty());
  EXPECT_TRUE(relaunch_arguments({}).empty());
}

// The script writes to a .tmp name and renames it at the end, so once the awaited name exists its
// content is complete.
TEST(RelaunchTest, StarterRunsTheProgramWithTheArguments) {
  TempFolder tmp;
  const fs::path out = tmp / "out";
  SpawnProcessStarter starter;
  // $0 is the shell's first operand after -c's script.
  ASSERT_TRUE(starter
                  .start("/bin/sh", {"-c",
                                     "printf '%s|' \"$0\" \"$1\" > \"$2.tmp\" && mv "
                                     "\"$2.tmp\" \"$2\"",
                                     "first arg", "second", out.string()})
                  .ok());
  // The child runs on its own, so the test polls: 500 rounds of 10 ms give it about five seconds.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(test_support::read_file(out), "first arg|second|");
  // A program that does not exist must be reported by start itself, not by a child that quietly
  // ends.
  EXPECT_FALSE(SpawnProcessStarter().start(tmp / "missing", {}).ok());
}

}  // namespace
}  // namespace palvix::updater

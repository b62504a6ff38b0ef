/*
 * Runs extract_package on gzip-compressed tar archives built in memory and checks what lands on
 * disk. The entries are plain TarEntry values turned into bytes by testing::build_tar_gz, so
 * hostile names and links are as easy to describe as ordinary ones. The archive's single top
 * folder stands for the destination itself: palvix/a ends up as dest/a. One test unpacks a valid
 * bundle, one walks a table of entries that must be refused, and two cover the top folder's name
 * and damaged input.
 */
#include "updater/package_extractor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/updater/tar_builder.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;
using testing::TarEntry;

// Uses lstat, so a symlink is described itself instead of its target. The struct starts zeroed, so
// a path that was never created shows mode 0 and fails the mode comparisons.
struct stat stat_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st;
}

// The entries' order matters: data.txt is written, hard-linked as copy.txt, then listed a second
// time with other content.
TEST(PackageExtractorTest, UnpacksBelowTheBundleFolderKeepingModesAndTimes) {
  TempFolder tmp;
  const fs::path dest = tmp / "out";
  fs::create_directory(dest);
  // This entry describes the top folder, so its mode and time are expected on dest itself, not on
  // a folder below it.
  TarEntry root = TarEntry::dir("./palvix/", 0750);
  root.mtime = 1500000000;
  TarEntry exe = TarEntry::file("./palvix/bin/palvix", "#!/bin/sh\n", 04755);
  exe.mtime = 1234567890;
  const auto package = testing::build_tar_gz({
      root,
      TarEntry::dir("./palvix/bin", 0755),
      exe,
      TarEntry::dir("./palvix/shared", 01777),
      TarEntry::file("./palvix/res/data.txt", "data"),  // parent folder not listed
      TarEntry::symlink("./palvix/bin/current", "palvix"),
      TarEntry::symlink("./palvix/res/up", "../bin/palvix"),
      TarEntry::hardlink("./palvix/res/copy.txt", "./palvix/res/data.txt"),
      TarEntry::file("./palvix/res/data.txt", "replaced"),
  });

  const Status status = extract_package(package, dest);
  ASSERT_TRUE(status.ok()) << status.error().message;

  EXPECT_EQ(read_file(dest / "bin/palvix"), "#!/bin/sh\n");
  EXPECT_EQ(stat_of(dest / "bin/palvix").st_mode & 07777, 0755u);  // set-id bit dropped
  EXPECT_EQ(stat_of(dest / "bin/palvix").st_mtime, 1234567890);
  EXPECT_EQ(stat_of(dest / "shared").st_mode & 07777, 0777u);  // sticky bit dropped
  // The mode given for ./palvix/ has to reach a folder that existed before the extraction began.
  EXPECT_EQ(stat_of(dest).st_mode & 07777, 0750u);
  // Creating children changes a folder's modification time, so this holds only if the folder's
  // time is set after its contents are in place.
  EXPECT_EQ(stat_of(dest).st_mtime, 1500000000);
  EXPECT_EQ(fs::read_symlink(dest / "bin/current"), "palvix");
  // read_file follows the link: ../bin/palvix is taken from res, which leads back to bin/palvix
  // inside the bundle.
  EXPECT_EQ(read_file(dest / "res/up"), "#!/bin/sh\n");
  EXPECT_EQ(read_file(dest / "res/data.txt"), "replaced");
  // Both names shared one inode before the second data.txt entry. The old content survives here
  // only if that entry replaces the name; writing into the existing file would make copy.txt read
  // "replaced" too.
  EXPECT_EQ(read_file(dest / "res/copy.txt"), "data");
  EXPECT_FALSE(fs::exists(dest / "palvix"));
}

TEST(PackageExtractorTest, RefusesEntriesThatReachOutside) {
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
  };
  TarEntry device = TarEntry::file("palvix/null", "");
  device.type = TarEntry::Type::kCharDevice;
  // A link that stays inside still may not be written through, as with d pointing to sub. The
  // two-step cases need real resolution: s is ".", so s/s is the top folder and s/s/.. is its
  // parent, although the text alone seems to end at s. With the top folder unpacked as dest,
  // t/outside/x would then be the outside/x that is checked below.
  const std::vector<Case> cases = {
      {"absolute name", {TarEntry::file("/palvix/x", "x")}},
      {"absolute name below the top folder", {TarEntry::file("//outside/x", "x")}},
      {"dot-dot", {TarEntry::file("palvix/../outside/x", "x")}},
      {"dot-dot deeper", {TarEntry::file("palvix/a/../../outside/x", "x")}},
      {"absolute symlink", {TarEntry::symlink("palvix/l", "/tmp")}},
      {"symlink leaving", {TarEntry::symlink("palvix/l", "../outside")}},
      {"write through symlink",
       {TarEntry::dir("palvix/sub"), TarEntry::symlink("palvix/d", "sub"),
        TarEntry::file("palvix/d/x", "x")}},
      {"write through symlink leaving in two steps",
       {TarEntry::symlink("palvix/s", "."), TarEntry::symlink("palvix/t", "s/s/.."),
        TarEntry::file("palvix/t/outside/x", "x")}},
      {"symlink chain leaving",
       {TarEntry::symlink("palvix/s", "."), TarEntry::symlink("palvix/t", "s/s/..")}},
      {"hard link to dot-dot", {TarEntry::hardlink("palvix/h", "palvix/../outside/secret")}},
      {"hard link to absolute", {TarEntry::hardlink("palvix/h", "/etc/hostname")}},
      {"hard link through symlink",
       {TarEntry::symlink("palvix/l", "."), TarEntry::hardlink("palvix/h", "palvix/l/x")}},
      {"device node", {device}},
      {"file beside the top folder", {TarEntry::file("README", "x")}},
      {"second top folder",
       {TarEntry::dir("palvix/"), TarEntry::file("palvix/a", "a"), TarEntry::file("other/x", "x")}},
      {"hard link into a second top folder",
       {TarEntry::file("palvix/a", "a"), TarEntry::hardlink("palvix/h", "other/x")}},
      {"archive root entry", {TarEntry::dir("./"), TarEntry::file("palvix/a", "a")}},
      // Links that never resolve reach nothing, but must be refused rather than end the process.
      {"symlink to itself", {TarEntry::symlink("palvix/a/l", "l")}},
      {"symlink loop", {TarEntry::symlink("palvix/a", "b"), TarEntry::symlink("palvix/b", "a")}},
  };
  // Each case gets its own folder tree, with "outside" as a sibling of the destination, so one
  // case's leftovers cannot affect the next.
  for (const auto& c : cases) {
    TempFolder tmp;
    const fs::path dest = tmp / "out";
    fs::create_directory(dest);
    fs::create_directory(tmp / "outside");
    test_support::write_file(tmp / "outside/secret", "secret");

    const Status status = extract_package(testing::build_tar_gz(c.entries), dest);
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_FALSE(status.error().message.empty());
    // Nothing appeared or changed outside the extraction folder.
    EXPECT_EQ(read_file(tmp / "outside/secret"), "secret") << c.name;
    EXPECT_FALSE(fs::exists(tmp / "outside/x")) << c.name;
    EXPECT_FALSE(fs::exists(tmp / "x")) << c.name;
    // The two expected names are "out" and "outside"; a third would be something the archive
    // placed beside the destination.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2)
        << c.name;
  }
}

// Extracts straight into the temporary folder: Palvix-0.2.0 is dropped from the path, so the inner
// file palvix appears directly below it.
TEST(PackageExtractorTest, TheTopFolderMayHaveAnyName) {
  TempFolder tmp;
  const auto package = testing::build_tar_gz(
      {TarEntry::dir("Palvix-0.2.0/"), TarEntry::file("Palvix-0.2.0/palvix", "new", 0755)});
  const Status status = extract_package(package, tmp.path());
  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(read_file(tmp / "palvix"), "new");
}

TEST(PackageExtractorTest, DamagedArchivesFailWithTheLibraryText) {
  TempFolder tmp;
  const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'};
  Status status = extract_package(garbage, tmp.path());
  ASSERT_FALSE(status.ok());
  EXPECT_FALSE(status.error().message.empty());

  // Cutting the compressed bytes in half leaves a valid gzip start with a missing end, so the
  // failure comes while reading and not at format detection as with the garbage above.
  auto package = testing::build_tar_gz({TarEntry::file("palvix/a", std::string(5000, 'a'))});
  package.resize(package.size() / 2);
  status = extract_package(package, tmp.path());
  ASSERT_FALSE(status.ok());
  EXPECT_FALSE(status.error().message.empty());
}

}  // namespace
}  // namespace palvix::updater

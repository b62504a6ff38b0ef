/*
 * Exercises check_opened_files, which takes a list of path strings and sorts each into a listed
 * PDF, a count of non-PDFs or a count of unreadable paths. The first test builds one folder with
 * ordinary and awkward entries and compares the whole JSON form of the result, so order, sizes and
 * both counts are checked at once. The second runs the check as an unprivileged user, because root
 * can read a file whatever its mode.
 */
#include "host/commands/opened_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/host/commands/unprivileged_run.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::TempFolder;
using test_support::write_file;

TEST(CheckOpenedFiles, SortsPathsIntoPdfsNonPdfsAndUnreadableOnes) {
  TempFolder folder;
  write_file(folder / "a.pdf", "%PDF-1.7\nbody");
  write_file(folder / "SCAN.PDF", "not even a PDF inside");  // the name is enough, as for drops
  // The header starts at byte 500, so the content is searched beyond its first bytes when the name
  // has no extension.
  write_file(folder / "scan-without-extension", std::string(500, ' ') + "%PDF-1.4\n");
  write_file(folder / "notes.txt", "hello");
  write_file(folder / ".pdf", "hidden, no extension");
  write_file(folder / "bad-\xff.pdf", "%PDF-1.7\n");  // a path the page could not name back
  std::filesystem::create_directory(folder / "folder.pdf");
  ASSERT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0644), 0);  // must not block the check
  std::filesystem::create_symlink(folder / "a.pdf", folder / "link-to-a");

  const OpenedFiles opened = check_opened_files({
      (folder / "a.pdf").string(),
      (folder / "notes.txt").string(),
      (folder / "missing.pdf").string(),
      (folder / "SCAN.PDF").string(),
      (folder / "scan-without-extension").string(),
      (folder / ".pdf").string(),
      (folder / "folder.pdf").string(),
      (folder / "pipe.pdf").string(),
      (folder / "link-to-a").string(),
      (folder / "bad-\xff.pdf").string(),
      "",
  });

  const nlohmann::ordered_json json = opened;
  const auto entry = [&](const char* name, std::uint64_t size) {
    return nlohmann::ordered_json{
        {"name", name}, {"path", (folder / name).string()}, {"size", size}};
  };
  // The eleven paths split as 4 + 4 + 3, and listed files keep the order they were passed in. The
  // link reports 13 bytes, the size of a.pdf rather than of the link.
  EXPECT_EQ(json, (nlohmann::ordered_json{
                      {"files",
                       {entry("a.pdf", 13), entry("SCAN.PDF", 21),
                        entry("scan-without-extension", 509), entry("link-to-a", 13)}},
                      {"notPdf", 4},
                      {"unreadable", 3},
                  }));
}

TEST(CheckOpenedFiles, AFileTheUserMayNotReadIsUnreadable) {
  TempFolder folder;
  write_file(folder / "secret.pdf", "%PDF-1.7\n");
  // Other users must be able to enter the folder, so that the refusal comes from the file's own
  // mode 0.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((folder / "secret.pdf").c_str(), 0), 0);

  auto outcome = testing::run_unprivileged([&] {
    const OpenedFiles opened = check_opened_files({folder / "secret.pdf"});
    return std::to_string(opened.files.size()) + " " + std::to_string(opened.unreadable);
  });
  if (!outcome) GTEST_SKIP() << "running as root and cannot switch to an unprivileged user";
  EXPECT_EQ(*outcome, "0 1");
}

}  // namespace
}  // namespace palvix::commands

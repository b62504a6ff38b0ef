#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/commands/pdf_commands.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using testing::TempFolder;
using testing::write_file;

TEST(DeletePdfFile, RemovesAnyFile) {
  TempFolder folder;
  write_file(folder / "notes.txt", "x");

  auto deleted = delete_pdf_file(folder / "notes.txt");
  ASSERT_TRUE(deleted.ok()) << deleted.error().message;
  EXPECT_EQ(folder.entry_names(), "");
}

TEST(DeletePdfFile, RemovesALinkButNotWhatItPointsTo) {
  TempFolder folder;
  write_file(folder / "a.pdf", "x");
  ASSERT_EQ(::symlink("a.pdf", (folder / "link.pdf").c_str()), 0);

  ASSERT_TRUE(delete_pdf_file(folder / "link.pdf").ok());
  EXPECT_EQ(folder.entry_names(), "a.pdf");
}

TEST(DeletePdfFile, FailuresCarryTheSystemText) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "sub.pdf");
  write_file(folder / "a.pdf", "x");

  EXPECT_EQ(delete_pdf_file(folder / "missing.pdf").error().message,
            "No such file or directory (os error 2)");
  EXPECT_EQ(delete_pdf_file(folder / "sub.pdf").error().message, "Is a directory (os error 21)");
  // Cut at the NUL, this path would name a.pdf.
  EXPECT_EQ(delete_pdf_file(folder / std::string("a.pdf\0.bak", 10)).error().message,
            "file name contained an unexpected NUL byte");
  EXPECT_EQ(folder.entry_names(), "a.pdf sub.pdf");
}

}  // namespace
}  // namespace palvix::commands

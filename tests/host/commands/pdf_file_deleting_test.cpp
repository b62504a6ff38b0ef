/*
 * Checks that delete_pdf_file removes a file whatever its extension, and that it unlinks a
 * symbolic link itself and leaves the target alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/commands/pdf_commands.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::TempFolder;
using test_support::write_file;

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
  // The relative target resolves to a.pdf in the same folder, so following the link would delete
  // a.pdf.
  ASSERT_EQ(::symlink("a.pdf", (folder / "link.pdf").c_str()), 0);

  ASSERT_TRUE(delete_pdf_file(folder / "link.pdf").ok());
  EXPECT_EQ(folder.entry_names(), "a.pdf");
}

}  // namespace
}  // namespace palvix::commands

#include <gtest/gtest.h>

#include <string>

#include "host/commands/pdf_commands.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using testing::TempFolder;
using testing::write_file;

TEST(ReadPdfFile, ReturnsEveryByteOfTheFile) {
  TempFolder folder;
  std::string content = "%PDF-1.7\n";
  for (int i = 0; i < 100000; ++i) content.push_back(static_cast<char>(i % 256));
  write_file(folder / "a.pdf", content);

  auto bytes = read_pdf_file(folder / "a.pdf");
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
}

TEST(ReadPdfFile, EmptyFileGivesNoBytes) {
  TempFolder folder;
  write_file(folder / "empty.pdf", "");

  auto bytes = read_pdf_file(folder / "empty.pdf");
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  EXPECT_TRUE(bytes->empty());
}

TEST(ReadPdfFile, FailuresCarryTheSystemText) {
  TempFolder folder;
  EXPECT_EQ(read_pdf_file(folder / "missing.pdf").error().message,
            "No such file or directory (os error 2)");
  EXPECT_EQ(read_pdf_file(folder.path()).error().message, "Is a directory (os error 21)");
  EXPECT_EQ(read_pdf_file(folder / std::string("a\0b.pdf", 7)).error().message,
            "file name contained an unexpected NUL byte");
}

}  // namespace
}  // namespace palvix::commands

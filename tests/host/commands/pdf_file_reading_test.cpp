#include <gtest/gtest.h>

#include <string>

#include "host/commands/pdf_commands.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::TempFolder;
using test_support::write_file;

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

}  // namespace
}  // namespace palvix::commands

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "host/commands/file_size_limit.h"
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

  auto read = read_pdf_file(folder / "a.pdf");
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), content);
}

TEST(ReadPdfFile, EmptyFileGivesNoBytes) {
  TempFolder folder;
  write_file(folder / "empty.pdf", "");

  auto read = read_pdf_file(folder / "empty.pdf");
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_TRUE(read->bytes.empty());
}

// A listed file can be swapped for one of these before it is read. None may hang the command
// (a FIFO without a writer blocks a plain open) or grow memory without bound (/dev/zero), and a
// file larger than the page can take is refused without reading it (a sparse one costs no disk).
TEST(ReadPdfFile, RefusesWhatCannotBeReadWhole) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "fifo.pdf").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (folder / "zero.pdf").c_str()), 0);
  write_file(folder / "big.pdf", "");
  ASSERT_EQ(::truncate((folder / "big.pdf").c_str(), std::int64_t{100} << 30), 0);
  write_file(folder / "edge.pdf", "");
  ASSERT_EQ(::truncate((folder / "edge.pdf").c_str(), kLargestReadableFile + 1), 0);

  const struct {
    const char* name;
    const char* refusal;
  } cases[] = {
      {"fifo.pdf", "fifo.pdf is not a regular file."},
      {"zero.pdf", "zero.pdf is not a regular file."},
      {"big.pdf", "big.pdf is too large to open (100.0 GB)."},
      {"edge.pdf", "edge.pdf is too large to open (4.0 GB)."},
  };
  for (const auto& [name, refusal] : cases) {
    auto read = read_pdf_file(folder / name);
    ASSERT_FALSE(read.ok()) << name;
    EXPECT_EQ(read.error().message, refusal);
  }
  EXPECT_EQ(pdf_file_identity(folder / "fifo.pdf").error().message,
            "fifo.pdf is not a regular file.");
}

TEST(ReadPdfFile, SizesInWords) {
  const struct {
    std::uint64_t size;
    const char* words;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1 KB"},
      {1536 * 1024, "1.5 MB"},
      {std::uint64_t{100} << 30, "100.0 GB"},
      {std::uint64_t{3} << 40, "3.0 TB"},
  };
  for (const auto& [size, words] : cases) EXPECT_EQ(size_in_words(size), words) << size;
}

}  // namespace
}  // namespace palvix::commands

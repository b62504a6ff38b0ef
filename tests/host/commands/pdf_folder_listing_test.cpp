/*
 * Checks how read_pdf_files_from_folder picks, orders, names and measures the entries of one
 * folder. Most tests build a temporary folder, list it and compare names, paths and sizes. Others
 * check that a folder path which is not UTF-8 is refused, and that system errors come back as
 * their text. The permission test runs its listing as an unprivileged user, since root is not
 * stopped by mode bits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/commands/pdf_commands.h"
#include "tests/host/commands/unprivileged_run.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::TempFolder;
using test_support::write_file;

enum class Kind { kFile, kFolder, kLinkToFile, kLinkToFolder, kDanglingLink };

struct Entry {
  std::string name;
  Kind kind;
};

// Files hold their own name, so a file's size differs from a link's (the link target's length).
void create_entries(const TempFolder& folder, const std::vector<Entry>& entries) {
  // Sixteen bytes of content against a ten-byte name, so a size taken from the target cannot pass
  // for the link's own.
  write_file(folder / "target.bin", "0123456789abcdef");
  std::filesystem::create_directory(folder / "target-folder");
  for (const Entry& entry : entries) {
    const std::string path = folder / entry.name;
    switch (entry.kind) {
      case Kind::kFile:
        write_file(path, entry.name);
        break;
      case Kind::kFolder:
        std::filesystem::create_directory(path);
        // A PDF inside the folder would show up in the result if the listing went into subfolders.
        write_file(path + "/inner.pdf", "nested");
        break;
      case Kind::kLinkToFile:
        // The link text is relative, so its length is 10 wherever the temporary folder lies. A
        // failed assertion here leaves only this helper, not the test that called it.
        ASSERT_EQ(::symlink("target.bin", path.c_str()), 0);
        break;
      case Kind::kLinkToFolder:
        ASSERT_EQ(::symlink("target-folder", path.c_str()), 0);
        break;
      case Kind::kDanglingLink:
        ASSERT_EQ(::symlink("nowhere.pdf", path.c_str()), 0);
        break;
    }
  }
}

std::vector<std::string> names_of(const std::vector<PdfFilePayload>& files) {
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.name);
  return names;
}

TEST(ReadPdfFilesFromFolder, ListsOnlyPdfFilesSortedByNameBytes) {
  TempFolder folder;
  // The entries are created out of order and mix letter cases, dot names, near misses of the
  // extension, and folders and links whose names end in .pdf, so that the name alone cannot
  // decide.
  create_entries(folder, {
                             {"B.pdf", Kind::kFile},
                             {"a.pdf", Kind::kFile},
                             {"A.PDF", Kind::kFile},
                             {"c.Pdf", Kind::kFile},
                             {"x.y.pdf", Kind::kFile},
                             {"..pdf", Kind::kFile},
                             {".hidden.pdf", Kind::kFile},
                             {"ab.pdf", Kind::kFile},
                             {".pdf", Kind::kFile},
                             {"a.pdf.bak", Kind::kFile},
                             {"pdf", Kind::kFile},
                             {"a.", Kind::kFile},
                             {"a.pdfx", Kind::kFile},
                             {"bad\xFF.pdf", Kind::kFile},
                             {"x.pdf", Kind::kFolder},
                             {"y.pdf", Kind::kLinkToFile},
                             {"w.pdf", Kind::kLinkToFolder},
                             {"z.pdf", Kind::kDanglingLink},
                         });

  auto files = read_pdf_files_from_folder(folder.path());
  ASSERT_TRUE(files.ok()) << files.error().message;
  // Byte order puts '.' before letters and capitals before small letters: "B.pdf" precedes
  // "a.pdf", and "a.pdf" precedes "ab.pdf". "..pdf" has a stem of one dot and is listed, while
  // ".pdf" has none and is not. Of the links only the one to a file stays.
  EXPECT_EQ(names_of(*files),
            (std::vector<std::string>{"..pdf", ".hidden.pdf", "A.PDF", "B.pdf", "a.pdf", "ab.pdf",
                                      "c.Pdf", "x.y.pdf", "y.pdf"}));
  for (const auto& file : *files) {
    EXPECT_EQ(file.path, folder.path() + "/" + file.name);
    // A link is listed with its own size (the length of "target.bin"), not its target's.
    EXPECT_EQ(file.size, file.name == "y.pdf" ? 10u : file.name.size()) << file.name;
  }
}

TEST(ReadPdfFilesFromFolder, EmptyFolderGivesEmptyList) {
  TempFolder folder;
  // A file of another kind makes sure the list is empty through filtering, not because the folder
  // is.
  write_file(folder / "notes.txt", "x");

  auto files = read_pdf_files_from_folder(folder.path());
  ASSERT_TRUE(files.ok()) << files.error().message;
  EXPECT_TRUE(files->empty());
}

TEST(ReadPdfFilesFromFolder, JoinsNamesToTheFolderExactlyAsPassed) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "sub");
  write_file(folder / "sub/a.pdf", "x");

  // A slash is added only where the passed path lacks one, and nothing is normalised: "sub//"
  // gives "sub//a.pdf" and "./sub" gives "./sub/a.pdf".
  for (const std::string& passed :
       {(folder / "sub/").string(), (folder / "sub//").string(), (folder / "./sub").string()}) {
    auto files = read_pdf_files_from_folder(passed);
    ASSERT_TRUE(files.ok()) << files.error().message;
    ASSERT_EQ(files->size(), 1u);
    const std::string separator = passed.back() == '/' ? "" : "/";
    EXPECT_EQ((*files)[0].path, passed + separator + "a.pdf");
  }
}

// A Latin-1 "café" beside a folder named as its lossy UTF-8 text would have it: listing the
// first must never hand out paths that name the second.
TEST(ReadPdfFilesFromFolder, RefusesAFolderPathThatIsNotUtf8) {
  TempFolder folder;
  const std::string real = folder / "caf\xE9";
  // These three bytes are the UTF-8 form of U+FFFD, the character that lossy decoding puts in
  // place of the invalid byte E9.
  const std::string decoy = folder / "caf\xEF\xBF\xBD";
  for (const std::string& dir : {real, decoy}) {
    std::filesystem::create_directory(dir);
    write_file(dir + "/report.pdf", dir == real ? "real" : "decoy");
  }

  auto refused = read_pdf_files_from_folder(real);
  ASSERT_FALSE(refused.ok());
  // The message has to be valid text itself, so it shows the lossy form of the path, which is
  // spelled exactly like the decoy's.
  EXPECT_EQ(refused.error().message,
            "Cannot list " + decoy + ": the folder's path is not valid UTF-8 text.");
  // A trailing slash must not get the path around the check.
  EXPECT_FALSE(read_pdf_files_from_folder(real + "/").ok());

  auto listed = read_pdf_files_from_folder(decoy);
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].path, decoy + "/report.pdf");
}

TEST(ReadPdfFilesFromFolder, FailuresCarryTheSystemText) {
  TempFolder folder;
  write_file(folder / "plain.pdf", "x");

  EXPECT_EQ(read_pdf_files_from_folder(folder / "missing").error().message,
            "No such file or directory (os error 2)");
  EXPECT_EQ(read_pdf_files_from_folder(folder / "plain.pdf").error().message,
            "Not a directory (os error 20)");
  // The explicit length 3 keeps the NUL in the string. Passed on as a plain C string, the path
  // would end at the NUL and name the existing folder, so the listing would wrongly succeed.
  EXPECT_EQ(read_pdf_files_from_folder(folder.path() + std::string("\0/x", 3)).error().message,
            "file name contained an unexpected NUL byte");
}

TEST(ReadPdfFilesFromFolder, UnreadableFolderGivesThePermissionError) {
  TempFolder folder;
  const std::string locked = folder / "locked";
  std::filesystem::create_directory(locked);
  write_file(locked + "/a.pdf", "x");
  // The parent stays open to other users, so the refusal comes from the locked folder.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

  auto outcome = testing::run_unprivileged([&] {
    auto files = read_pdf_files_from_folder(locked);
    // Both outcomes become a string, so an unexpected success shows how many files it listed.
    return files.ok() ? "listed " + std::to_string(files->size()) : files.error().message;
  });
  if (!outcome) GTEST_SKIP() << "running as root and cannot switch to an unprivileged user";
  EXPECT_EQ(*outcome, "Permission denied (os error 13)");
}

}  // namespace
}  // namespace palvix::commands

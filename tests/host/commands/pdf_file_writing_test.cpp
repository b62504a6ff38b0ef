#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "host/commands/pdf_commands.h"
#include "tests/host/commands/unprivileged_run.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

mode_t permissions_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class FakeDialogs : public FileDialogs {
 public:
  explicit FakeDialogs(std::optional<std::string> save_path) : save_path_(std::move(save_path)) {}

  std::optional<std::string> pick_folder() override {
    ADD_FAILURE() << "saving must not show the folder picker";
    return std::nullopt;
  }
  std::optional<std::string> choose_save_path(const SaveDialogOptions& options) override {
    shown.push_back(options);
    return save_path_;
  }

  std::vector<SaveDialogOptions> shown;

 private:
  std::optional<std::string> save_path_;
};

TEST(OverwritePdfFile, CreatesAMissingFileWithTheDefaultMode) {
  TempFolder folder;
  const std::string path = folder / "new.pdf";

  auto written = overwrite_pdf_file(path, bytes_of("%PDF-new"));
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(read_file(path), "%PDF-new");
  EXPECT_EQ(permissions_of(path), 0666 & ~current_umask());
  EXPECT_EQ(folder.entry_names(), "new.pdf");
}

TEST(OverwritePdfFile, ReplacesTheWholeContentAndKeepsPermissionBits) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  for (mode_t mode : {0600, 0640, 0604, 0751}) {
    write_file(path, "a much longer old content than the new one");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);

    auto written = overwrite_pdf_file(path, bytes_of("short"));
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(read_file(path), "short");
    EXPECT_EQ(permissions_of(path), mode);
  }
  EXPECT_EQ(folder.entry_names(), "doc.pdf");
}

TEST(OverwritePdfFile, WritesThroughALinkSoItStaysALink) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "real");
  write_file(folder / "real/doc.pdf", "old");
  ASSERT_EQ(::symlink("real/doc.pdf", (folder / "link.pdf").c_str()), 0);
  ASSERT_EQ(::symlink("link.pdf", (folder / "link-to-link.pdf").c_str()), 0);
  ASSERT_EQ(::symlink("real/later.pdf", (folder / "dangling.pdf").c_str()), 0);

  ASSERT_TRUE(overwrite_pdf_file(folder / "link-to-link.pdf", bytes_of("new")).ok());
  ASSERT_TRUE(overwrite_pdf_file(folder / "dangling.pdf", bytes_of("created")).ok());

  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.pdf"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link-to-link.pdf"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "dangling.pdf"));
  EXPECT_EQ(read_file(folder / "real/doc.pdf"), "new");
  EXPECT_EQ(read_file(folder / "real/later.pdf"), "created");
  EXPECT_EQ(folder.entry_names(), "dangling.pdf link-to-link.pdf link.pdf real");
}

// A write that fails part-way must neither touch the old file nor leave the half-written copy.
TEST(OverwritePdfFile, FailedWriteLeavesTheOldFileIntact) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  write_file(path, "the old content");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  // Past this size the system refuses to grow any file: the write fails with EFBIG.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small_limit = old_limit;
  small_limit.rlim_cur = 4096;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small_limit), 0);

  auto written = overwrite_pdf_file(path, std::vector<std::uint8_t>(10000, 'x'));

  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "File too large (os error 27)");
  EXPECT_EQ(read_file(path), "the old content");
  EXPECT_EQ(permissions_of(path), 0640u);
  EXPECT_EQ(folder.entry_names(), "doc.pdf");
}

// Replacing by rename needs only a writable folder; a read-only file must still be refused.
TEST(OverwritePdfFile, RefusesAReadOnlyFile) {
  TempFolder folder;
  const std::string path = folder / "locked.pdf";
  write_file(path, "keep me");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);

  auto outcome = testing::run_unprivileged([&] {
    auto written = overwrite_pdf_file(path, bytes_of("x"));
    return written.ok() ? std::string("written") : written.error().message;
  });
  if (!outcome) GTEST_SKIP() << "running as root and cannot switch to an unprivileged user";
  EXPECT_EQ(*outcome, "Permission denied (os error 13)");
  EXPECT_EQ(read_file(path), "keep me");
  EXPECT_EQ(folder.entry_names(), "locked.pdf");
}

TEST(SavePdfFile, AsksForAPdfPathProposingConcatenatedPdf) {
  TempFolder folder;
  FakeDialogs dialogs(folder / "out.pdf");

  auto saved = save_pdf_file(dialogs, bytes_of("%PDF-joined"));
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_TRUE(*saved);
  EXPECT_EQ(read_file(folder / "out.pdf"), "%PDF-joined");

  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].proposed_name, "concatenated.pdf");
  EXPECT_EQ(dialogs.shown[0].filter_name, "PDF");
  EXPECT_EQ(dialogs.shown[0].extensions, std::vector<std::string>{"pdf"});
}

TEST(SavePdfFile, ReplacesAnExistingFileAndWritesEmptyBytes) {
  TempFolder folder;
  write_file(folder / "out.pdf", "previous content");
  FakeDialogs dialogs(folder / "out.pdf");

  auto saved = save_pdf_file(dialogs, {});
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_TRUE(*saved);
  EXPECT_EQ(read_file(folder / "out.pdf"), "");
  EXPECT_EQ(folder.entry_names(), "out.pdf");
}

TEST(SavePdfFile, CancelWritesNothing) {
  TempFolder folder;
  FakeDialogs dialogs(std::nullopt);

  auto saved = save_pdf_file(dialogs, bytes_of("%PDF"));
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_FALSE(*saved);
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(folder.entry_names(), "");
}

TEST(SavePdfFile, WriteFailureIsTheError) {
  TempFolder folder;
  FakeDialogs dialogs(folder / "missing/out.pdf");

  auto saved = save_pdf_file(dialogs, bytes_of("%PDF"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace palvix::commands

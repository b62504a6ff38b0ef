#include <acl/libacl.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/commands/file_replacement.h"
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

// The status of the file a replacement is writing: the one open descriptor of this process
// that names a file in `folder` other than `target`.
std::optional<std::string> open_temporary_file(const TempFolder& folder,
                                               const std::string& target) {
  std::optional<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string names = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && names.starts_with(folder.path() + "/") && names != target) {
      found = entry.path().string();
    }
  }
  return found;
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

// Nobody who may not read the old file may read its new bytes: before the first byte the new
// file already has the old one's mode, group, extended attributes and ACL, whatever the umask.
TEST(FileReplacement, TheNewFileHasTheOldAccessBeforeItsFirstByte) {
  TempFolder folder;
  const std::string path = folder / "private.pdf";
  const mode_t old_umask = ::umask(0);
  for (mode_t mode : {0600, 0640}) {
    SCOPED_TRACE(mode);
    write_file(path, "secret");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), -1, 12345), 0);  // the test runs where it may (as root)
    ASSERT_EQ(::setxattr(path.c_str(), "user.note", "kept", 4, 0), 0);
    acl_t acl = ::acl_from_text(mode == 0600 ? "u::rw-,g::---,o::---,u:12346:r--,m::r--"
                                             : "u::rw-,g::r--,o::---,g:12347:r--,m::r--");
    ASSERT_NE(acl, nullptr);
    ASSERT_EQ(::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0);
    ::acl_free(acl);
    struct stat old_status {};
    ASSERT_EQ(::stat(path.c_str(), &old_status), 0);

    auto replacement = FileReplacement::begin(path, std::nullopt);
    ASSERT_TRUE(replacement.ok()) << replacement.error().message;
    auto temporary = open_temporary_file(folder, path);
    ASSERT_TRUE(temporary.has_value());
    struct stat status {};
    ASSERT_EQ(::stat(temporary->c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    EXPECT_EQ(status.st_mode & 07777, old_status.st_mode & 07777);
    EXPECT_EQ(status.st_gid, 12345u);
    char note[8] = {};
    EXPECT_EQ(::getxattr(temporary->c_str(), "user.note", note, sizeof note), 4);
    EXPECT_STREQ(note, "kept");
    acl_t copied = ::acl_get_file(temporary->c_str(), ACL_TYPE_ACCESS);
    ASSERT_NE(copied, nullptr);
    char* text = ::acl_to_any_text(copied, nullptr, ',', 0);
    acl_t original = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    char* original_text = ::acl_to_any_text(original, nullptr, ',', 0);
    EXPECT_STREQ(text, original_text);
    ::acl_free(text);
    ::acl_free(original_text);
    ::acl_free(copied);
    ::acl_free(original);

    ASSERT_TRUE(replacement->write(bytes_of("new secret")).ok());
    ASSERT_TRUE(replacement->commit().ok());
    EXPECT_EQ(read_file(path), "new secret");
    EXPECT_EQ(permissions_of(path), old_status.st_mode & 07777);
  }
  ::umask(old_umask);
  EXPECT_EQ(folder.entry_names(), "private.pdf");
}

// A process killed while it writes leaves the target as it was and nothing beside it.
TEST(FileReplacement, AKillMidWriteLeavesNothingBehind) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  write_file(path, "the old content");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto replacement = FileReplacement::begin(path, std::nullopt);
    if (!replacement || !replacement->write(std::vector<std::uint8_t>(1 << 20, 'x'))) _exit(1);
    (void)::write(ready[1], "w", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char signal_byte = 0;
  ASSERT_EQ(::read(ready[0], &signal_byte, 1), 1) << "the writer failed";
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  EXPECT_EQ(read_file(path), "the old content");
  EXPECT_EQ(folder.entry_names(), "doc.pdf");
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

// A user who may write a file but cannot give the new one its owner or group: nobody may gain
// access through the writer's owner or group, and the answer says what changed.
TEST(OverwritePdfFile, AnOwnerOrGroupThatCannotBeKeptLetsNobodyIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  constexpr uid_t kWriter = 4242;
  constexpr gid_t kWritersGroup = 100;
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::vector<gid_t> writer_groups;
    uid_t owner_after;
    gid_t group_after;
    mode_t mode_after;
    std::string changed;  // the members the answer adds to the identity
  };
  const std::vector<Case> cases = {
      // The writer owns the file but is not in its group: the group's bits go, as only the
      // new group's members would gain them; bits every other user had anyway stay.
      {"group", kWriter, 4343, 0640, {}, kWriter, kWritersGroup, 0600, "groupChanged"},
      {"group, readable by all",
       kWriter,
       4343,
       0644,
       {},
       kWriter,
       kWritersGroup,
       0644,
       "groupChanged"},
      // The writer writes through the group: it owns the new file with what it could do before
      // (no execute), and the old owner, now one of the group, gets no more than before.
      {"owner", 4343, 4344, 0764, {4344}, kWriter, 4344, 0664, "ownerChanged"},
      {"owner and group",
       4343,
       4344,
       0646,
       {},
       kWriter,
       kWritersGroup,
       0646,
       "ownerChanged groupChanged"},
      {"kept", kWriter, 4344, 0640, {4344}, kWriter, 4344, 0640, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const std::string path = folder / "shared.pdf";
    write_file(path, "old");
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);

    auto answer = testing::run_as(kWriter, kWritersGroup, c.writer_groups, [&] {
      auto written = overwrite_pdf_file(path, bytes_of("new"));
      if (!written) return written.error().message;
      const nlohmann::ordered_json json = *written;
      std::string changed;
      for (const char* key : {"ownerChanged", "groupChanged"}) {
        if (json.contains(key)) changed += (changed.empty() ? "" : " ") + std::string(key);
      }
      return changed;
    });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.changed);
    EXPECT_EQ(read_file(path), "new");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.owner_after);
    EXPECT_EQ(status.st_gid, c.group_after);
    EXPECT_EQ(status.st_mode & 07777, c.mode_after);
  }
}

// With an ACL the mode's group bits are its mask: the owning group's own entry is narrowed, and
// the named entries stay as they were.
TEST(OverwritePdfFile, AGroupThatCannotBeKeptLosesItsAclEntry) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  TempFolder folder;
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  const std::string path = folder / "shared.pdf";
  write_file(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
  acl_t acl = ::acl_from_text("u::rw-,g::r--,o::---,u:4345:r--,m::r--");
  ASSERT_NE(acl, nullptr);
  ASSERT_EQ(::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0);
  ::acl_free(acl);

  auto answer = testing::run_as(4242, 100, {}, [&] {
    auto written = overwrite_pdf_file(path, bytes_of("new"));
    return written ? std::string("written") : written.error().message;
  });
  ASSERT_EQ(answer, "written");
  acl_t after = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  ASSERT_NE(after, nullptr);
  char* text = ::acl_to_any_text(after, nullptr, ',', TEXT_NUMERIC_IDS);
  EXPECT_STREQ(text, "user::rw-,user:4345:r--,group::---,mask::r--,other::---");
  ::acl_free(text);
  ::acl_free(after);
}

TEST(SavePdfFile, AsksForAPdfPathProposingConcatenatedPdf) {
  TempFolder folder;
  FakeDialogs dialogs(folder / "out.pdf");

  auto path = choose_pdf_save_path(dialogs);
  ASSERT_EQ(path, folder / "out.pdf");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].proposed_name, "concatenated.pdf");
  EXPECT_EQ(dialogs.shown[0].filter_name, "PDF");
  EXPECT_EQ(dialogs.shown[0].extensions, std::vector<std::string>{"pdf"});

  FakeDialogs cancelled(std::nullopt);
  EXPECT_FALSE(choose_pdf_save_path(cancelled).has_value());
}

TEST(SavePdfFile, ReplacesAnExistingFileAndWritesEmptyBytes) {
  TempFolder folder;
  write_file(folder / "out.pdf", "previous content");

  auto saved = save_pdf_file_to(folder / "out.pdf", {});
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(read_file(folder / "out.pdf"), "");
  EXPECT_EQ(folder.entry_names(), "out.pdf");
}

TEST(SavePdfFile, WriteFailureIsTheError) {
  TempFolder folder;
  auto saved = save_pdf_file_to(folder / "missing/out.pdf", bytes_of("%PDF"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace palvix::commands

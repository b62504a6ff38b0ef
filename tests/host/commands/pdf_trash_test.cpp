/*
 * Checks how a PDF is moved to the trash, whole or as a copy, and put back, using a fake trash
 * inside a temporary folder. Each test starts from docs/report.pdf holding %PDF-old. A file
 * identity taken with stat is what the trash, overwrite and restore calls compare with the disk
 * before they change anything. A restore takes the record returned by the trashing call, the path
 * to fill, and the identity expected there now, or nullopt when the path should be empty.
 */
#include "host/commands/pdf_trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host/commands/pdf_commands.h"
#include "tests/support/fake_file_trash.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

namespace fs = std::filesystem;
using test_support::FakeFileTrash;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// Uses EXPECT rather than ASSERT because ASSERT needs a void function. If stat fails, the test is
// marked failed but goes on with the identity of a zeroed struct.
FileIdentity identity(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return identity_of(status);
}

// The member order matters: the trash and docs paths are built from folder, and file from docs, so
// each must be declared after what it uses.
struct TrashTest : ::testing::Test {
  TempFolder folder;
  FakeFileTrash trash{folder / "Trash"};
  fs::path docs = folder / "docs";
  fs::path file = docs / "report.pdf";

  void SetUp() override { write_file(file, "%PDF-old"); }
};

TEST_F(TrashTest, WholeFileGoesToTheTrashAndComesBackAsItWas) {
  const FileIdentity before = identity(file);
  auto trashed = trash_pdf_file(trash, file, before);
  ASSERT_TRUE(trashed.ok()) << trashed.error().message;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(read_file(trashed->path), "%PDF-old");

  // nullopt says that no file should be at this path, since the deletion moved it away.
  auto restored = restore_trashed_pdf(*trashed, file, std::nullopt);
  ASSERT_TRUE(restored.ok()) << restored.error().message;
  // The whole identity must match, not only the bytes, so an identity held from before the
  // deletion still fits the restored file.
  EXPECT_EQ(*restored, before);
  EXPECT_EQ(read_file(file), "%PDF-old");
  EXPECT_FALSE(fs::exists(trashed->path));
  EXPECT_FALSE(fs::exists(trashed->info_path));
}

TEST_F(TrashTest, CopyKeepsTheOldVersionUnderItsOwnNameAndPlace) {
  const FileIdentity before = identity(file);
  auto trashed = trash_pdf_copy(trash, file, before);
  ASSERT_TRUE(trashed.ok()) << trashed.error().message;
  // The file itself is untouched; nothing is left beside it.
  EXPECT_EQ(identity(file), before);
  EXPECT_EQ(folder.entry_names(), "Trash docs");
  EXPECT_EQ(fs::path(trashed->path).filename(), "report.pdf");
  EXPECT_EQ(read_file(trashed->path), "%PDF-old");
  EXPECT_EQ(identity(trashed->path).mtime_ns, before.mtime_ns);
  // The newlines on both sides make this match a complete line, so a longer path that merely
  // starts with this one does not pass.
  EXPECT_NE(read_file(trashed->info_path).find("\nPath=" + file.string() + "\n"), std::string::npos)
      << read_file(trashed->info_path);

  const std::string newer = "%PDF-new";
  // Old and new contents are both 8 bytes long, so size alone cannot tell the versions apart. The
  // identity returned here tells the restore which version it may replace.
  auto rewritten = overwrite_pdf_file(
      file, {reinterpret_cast<const std::uint8_t*>(newer.data()), newer.size()}, before);
  ASSERT_TRUE(rewritten.ok()) << rewritten.error().message;
  auto restored = restore_trashed_pdf(*trashed, file, rewritten->identity);
  ASSERT_TRUE(restored.ok()) << restored.error().message;
  EXPECT_EQ(read_file(file), "%PDF-old");
  EXPECT_EQ(restored->mtime_ns, before.mtime_ns);
  EXPECT_FALSE(fs::exists(trashed->info_path));
}

TEST_F(TrashTest, UndoNeverOverwritesAFileChangedSince) {
  const std::string refusal =
      "report.pdf changed on disk since it was deleted, so it was not put back. The old version "
      "is in the Trash.";
  // Whole file: another file took its name.
  auto whole = trash_pdf_file(trash, file, identity(file));
  ASSERT_TRUE(whole.ok());
  write_file(file, "someone else's");
  // The path was expected to be empty but now holds a new file, so the restore must refuse and
  // leave the trashed version where it is.
  auto refused = restore_trashed_pdf(*whole, file, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, refusal);
  EXPECT_EQ(read_file(file), "someone else's");
  EXPECT_TRUE(fs::exists(whole->path));

  // Part of a file: the rewritten version was changed again.
  auto copy = trash_pdf_copy(trash, file, identity(file));
  ASSERT_TRUE(copy.ok());
  // No overwrite happens here; the current 14-byte file plays the rewritten version. The next
  // write makes it 20 bytes, so the identities differ even if both writes get the same timestamp.
  const FileIdentity rewritten = identity(file);
  write_file(file, "edited again, longer");
  refused = restore_trashed_pdf(*copy, file, rewritten);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, refusal);
  EXPECT_EQ(read_file(file), "edited again, longer");
}

TEST_F(TrashTest, RefusalsChangeNothing) {
  FileIdentity stale = identity(file);
  // The file has 8 bytes and the identity now claims 9, which is enough for a mismatch.
  stale.size += 1;
  for (auto move : {&trash_pdf_file, &trash_pdf_copy}) {
    auto changed = move(trash, file, stale);
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error().message,
              "report.pdf changed on disk since it was loaded. Refresh the list and try again.");

    trash.no_trash_under = docs.string();
    auto none = move(trash, file, identity(file));
    // Cleared before the checks so that the second function starts with a working trash as well.
    trash.no_trash_under.clear();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, no_trash_error(file).message);
    EXPECT_EQ(read_file(file), "%PDF-old");
    EXPECT_TRUE(test_support::is_empty_folder(folder / "Trash" / "files"));
  }
  // No staging folder stays beside the file.
  EXPECT_EQ(fs::directory_iterator(docs)->path(), file);
  // The line above looks only at the first entry, and directory order is unspecified, so the count
  // is needed to rule out a second one.
  EXPECT_EQ(std::distance(fs::directory_iterator(docs), fs::directory_iterator()), 1);
  EXPECT_EQ(no_trash_error(file).message,
            "report.pdf cannot be moved to the Trash: its disk has none. Nothing was deleted.");
}

}  // namespace
}  // namespace palvix::commands

// Files read in chunks, written in sessions of chunks, and shown through preview URLs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/commands/pdf_chunk_reading.h"
#include "host/commands/pdf_previews.h"
#include "host/commands/pdf_write_sessions.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

constexpr std::string_view kPageOrigin = "palvix://localhost";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

FileIdentity identity_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return palvix::commands::identity_of(status);
}

// Another program replaces the file: same name, new inode.
void replace_behind_our_back(const TempFolder& folder, const std::string& name,
                             std::string_view content) {
  write_file(folder / "other", content);
  ASSERT_EQ(::rename((folder / "other").c_str(), (folder / name).c_str()), 0);
}

TEST(PdfWriteSessions, CommitPutsTheChunksInPlaceWithTheOldModeAndLeavesNothingElse) {
  TempFolder folder;
  const std::string target = folder / "doc.pdf";
  write_file(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  PdfWriteSessions sessions;

  auto token = sessions.begin(target, identity_of(target));
  ASSERT_TRUE(token) << token.error().message;
  for (std::string_view chunk : {"%PDF-", "1.7 ", "", "body"}) {
    ASSERT_TRUE(sessions.append(*token, bytes_of(chunk)));
  }
  // Until the commit the target is untouched, and the file being written has no name.
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(folder.entry_names(), "doc.pdf");

  auto written = sessions.commit(*token);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(read_file(target), "%PDF-1.7 body");
  EXPECT_EQ(*written, identity_of(target));
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.entry_names(), "doc.pdf");
  EXPECT_EQ(sessions.open_count(), 0u);
  // The session is over.
  EXPECT_FALSE(sessions.append(*token, bytes_of("x")));
  EXPECT_FALSE(sessions.commit(*token));
}

TEST(PdfWriteSessions, AbortForgottenSessionsAndTheTableGoingLeaveTheDiskAsItWas) {
  TempFolder folder;
  write_file(folder / "kept.pdf", "kept");
  {
    PdfWriteSessions sessions;
    auto aborted = sessions.begin(folder / "kept.pdf", std::nullopt);
    auto forgotten = sessions.begin(folder / "new.pdf", std::nullopt);
    auto left_open = sessions.begin(folder / "other.pdf", std::nullopt);
    ASSERT_TRUE(aborted && forgotten && left_open);
    for (const auto* token : {&aborted, &forgotten, &left_open}) {
      ASSERT_TRUE(sessions.append(**token, bytes_of("partial")));
    }
    EXPECT_TRUE(sessions.abort(*aborted));
    EXPECT_TRUE(sessions.abort(*aborted));  // twice is fine
    sessions.drop_idle(PdfWriteSessions::Clock::now() + std::chrono::seconds(1));
    EXPECT_EQ(sessions.open_count(), 0u);
    EXPECT_FALSE(sessions.commit(*forgotten));
    EXPECT_EQ(folder.entry_names(), "kept.pdf");
    left_open = sessions.begin(folder / "other.pdf", std::nullopt);
    ASSERT_TRUE(sessions.append(*left_open, bytes_of("partial")));
  }
  EXPECT_EQ(folder.entry_names(), "kept.pdf");
  EXPECT_EQ(read_file(folder / "kept.pdf"), "kept");
}

TEST(PdfWriteSessions, ARewriteOfAFileThatChangedOnDiskIsRefusedWithNothingWritten) {
  TempFolder folder;
  const std::string target = folder / "c.pdf";
  write_file(target, "loaded");
  const FileIdentity loaded = identity_of(target);
  PdfWriteSessions sessions;
  const std::string changed =
      "c.pdf changed on disk since it was loaded. Refresh the list and try again.";

  // Changed before the session begins, while it runs, or gone: the newer file stays.
  replace_behind_our_back(folder, "c.pdf", "newer");
  auto refused = sessions.begin(target, loaded);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, changed);

  auto token = sessions.begin(target, identity_of(target));
  ASSERT_TRUE(token);
  ASSERT_TRUE(sessions.append(*token, bytes_of("rewritten")));
  replace_behind_our_back(folder, "c.pdf", "newest");
  auto committed = sessions.commit(*token);
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().message, changed);
  EXPECT_EQ(read_file(target), "newest");

  token = sessions.begin(target, identity_of(target));
  ASSERT_TRUE(token);
  ASSERT_EQ(::unlink(target.c_str()), 0);
  EXPECT_FALSE(sessions.commit(*token));
  EXPECT_EQ(folder.entry_names(), "");
}

TEST(ReadPdfChunk, ReadsRangesOfTheFileItWasAskedForAndNothingElse) {
  TempFolder folder;
  const std::string path = folder / "a.pdf";
  write_file(path, "0123456789");
  std::vector<std::uint8_t> out = {'>'};

  auto identity = read_pdf_chunk(path, 3, 4, std::nullopt, out);
  ASSERT_TRUE(identity) << identity.error().message;
  EXPECT_EQ(std::string(out.begin(), out.end()), ">3456");
  EXPECT_EQ(*identity, identity_of(path));
  EXPECT_EQ(identity->size, 10u);
  // Short at the end of the file; empty past it.
  out.clear();
  ASSERT_TRUE(read_pdf_chunk(path, 8, 100, *identity, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "89");
  out.clear();
  ASSERT_TRUE(read_pdf_chunk(path, 20, 5, *identity, out));
  EXPECT_TRUE(out.empty());

  // Another file under the same name, a FIFO (refused at once, never waited on), no file.
  replace_behind_our_back(folder, "a.pdf", "0123456789");
  auto changed = read_pdf_chunk(path, 0, 4, *identity, out);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message,
            "a.pdf changed on disk since it was loaded. Refresh the list and try again.");
  ASSERT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
  auto fifo = read_pdf_chunk(folder / "pipe.pdf", 0, 4, std::nullopt, out);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message, "pipe.pdf is not a regular file.");
  auto missing = read_pdf_chunk(folder / "none.pdf", 0, 4, std::nullopt, out);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  EXPECT_TRUE(out.empty());
}

TEST(PdfPreviews, AURLShowsItsFileOnlyWhileTheFileIsTheOneLoadedAndUntilReleased) {
  TempFolder folder;
  const std::string path = folder / "Scan 1é.pdf";
  write_file(path, "%PDF-1.7 preview");
  PdfPreviews previews;

  auto url = previews.open(path, identity_of(path));
  ASSERT_TRUE(url) << url.error().message;
  EXPECT_TRUE(url->starts_with("palvix-pdf://"));
  EXPECT_TRUE(url->ends_with("/Scan%201%C3%A9.pdf"));

  WebResponse shown = previews.answer(*url, kPageOrigin);
  EXPECT_EQ(shown.status, 200);
  ASSERT_NE(shown.file_body, nullptr);
  EXPECT_EQ(shown.file_body->length, 16u);
  std::string body(16, '\0');
  EXPECT_EQ(::pread(shown.file_body->fd, body.data(), body.size(), 0), 16);
  EXPECT_EQ(body, "%PDF-1.7 preview");

  // Guessing or altering a token shows nothing.
  EXPECT_EQ(
      previews.answer("palvix-pdf://0123456789abcdef0123456789abcdef/x.pdf", kPageOrigin).status,
      404);
  std::string altered = *url;
  altered[std::string("palvix-pdf://").size()] ^= 1;
  EXPECT_EQ(previews.answer(altered, kPageOrigin).status, 404);

  write_file(path, "%PDF-1.7 changed, longer");
  EXPECT_EQ(previews.answer(*url, kPageOrigin).status, 409);
  EXPECT_FALSE(previews.open(path, FileIdentity{}));  // not the file it names

  auto again = previews.open(path, identity_of(path));
  ASSERT_TRUE(again);
  previews.release(*again);
  EXPECT_EQ(previews.answer(*again, kPageOrigin).status, 404);
}

}  // namespace
}  // namespace palvix::commands

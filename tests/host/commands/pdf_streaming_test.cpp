// Files read in chunks, written in sessions of chunks, and shown through preview URLs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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

// The result only views the text and owns nothing, so the text must outlive the call it is passed
// to. String literals do.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Follows links, as stat does. A failed stat is recorded as a test failure, and the identity then
// comes from a zeroed status.
FileIdentity identity_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  // The qualification is needed: the helper of the same name in the unnamed namespace hides the
  // one that takes a stat structure.
  return palvix::commands::identity_of(status);
}

// Another program replaces the file: same name, new inode.
void replace_behind_our_back(const TempFolder& folder, const std::string& name,
                             std::string_view content) {
  // Both files exist until the rename, so the new one cannot have been given the old one's inode
  // number.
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
  // The empty chunk must be accepted and add nothing, so the pieces join to "%PDF-1.7 body".
  for (std::string_view chunk : {"%PDF-", "1.7 ", "", "body"}) {
    ASSERT_TRUE(sessions.append(*token, bytes_of(chunk)));
  }
  // Until the commit the target is untouched, and the file being written has no name.
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(folder.entry_names(), "doc.pdf");

  auto written = sessions.commit(*token);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(read_file(target), "%PDF-1.7 body");
  // The commit returns the identity of the file now in place, which a later read or rewrite can
  // name as the version it expects.
  EXPECT_EQ(written->identity, identity_of(target));
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.entry_names(), "doc.pdf");
  EXPECT_EQ(sessions.open_count(), 0u);
  // The session is over.
  EXPECT_FALSE(sessions.append(*token, bytes_of("x")));
  EXPECT_FALSE(sessions.commit(*token));
}

// Three ways for a session to end without a commit are covered: an explicit abort, being dropped
// as idle, and the destruction of the table. One target exists beforehand and two do not.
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
    // A time one second ahead lies after the last use of both remaining sessions, so both count as
    // idle without the test having to wait.
    sessions.drop_idle(PdfWriteSessions::Clock::now() + std::chrono::seconds(1));
    EXPECT_EQ(sessions.open_count(), 0u);
    EXPECT_FALSE(sessions.commit(*forgotten));
    EXPECT_EQ(folder.entry_names(), "kept.pdf");
    // The earlier session under this variable has just been dropped. This new one is still open at
    // the closing brace, where the table's destructor has to end it.
    left_open = sessions.begin(folder / "other.pdf", std::nullopt);
    ASSERT_TRUE(sessions.append(*left_open, bytes_of("partial")));
  }
  EXPECT_EQ(folder.entry_names(), "kept.pdf");
  EXPECT_EQ(read_file(folder / "kept.pdf"), "kept");
}

// Descriptors of this process open on files in `folder`: a session's staged file has no name,
// so only its descriptor shows that it still holds disk space.
int descriptors_into(const TempFolder& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto names = std::filesystem::read_symlink(entry.path(), error).string();
    // The slash after the folder's path keeps out a descriptor on the folder itself and on
    // siblings whose names merely begin the same way. Links that cannot be read are passed over.
    if (!error && names.starts_with(folder.path() + "/")) ++count;
  }
  return count;
}

// A page that reloads mid-job never comes back for its sessions: the page going ends them, and
// a timer ends those nobody touches, without another session having to begin.
TEST(PdfWriteSessions, SessionsOfAPageThatWentAndForgottenOnesLetGoOfTheirFiles) {
  TempFolder folder;
  {
    PdfWriteSessions sessions;
    auto first = sessions.begin(folder / "a.pdf", std::nullopt);
    auto second = sessions.begin(folder / "b.pdf", std::nullopt);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(sessions.append(*first, bytes_of("partial")));
    // One descriptor for each session, although the second has received no bytes: the file is
    // opened by begin, not by the first append.
    EXPECT_EQ(descriptors_into(folder), 2);

    sessions.abort_all();
    EXPECT_EQ(sessions.open_count(), 0u);
    EXPECT_EQ(descriptors_into(folder), 0);
    auto late = sessions.commit(*first);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "The file being written is no longer open.");
  }
  // Short durations let the table's own timer act within the test. Nothing below calls drop_idle
  // or begins another session, so only that timer can end this one.
  PdfWriteSessions sessions(std::chrono::milliseconds(50), std::chrono::milliseconds(10));
  auto forgotten = sessions.begin(folder / "c.pdf", std::nullopt);
  ASSERT_TRUE(forgotten && sessions.append(*forgotten, bytes_of("partial")));
  // Thirty seconds is only an upper bound for a slow machine. The loop leaves as soon as the
  // session is gone, and if the timer never acts the expectations below fail instead of the test
  // hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sessions.open_count() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(sessions.open_count(), 0u);
  EXPECT_EQ(descriptors_into(folder), 0);
  EXPECT_EQ(folder.entry_names(), "");
}

// On a file system with 256 KiB free a session takes no more: the chunk that would not fit is
// refused with a sentence, and the session and its staged file are gone.
TEST(PdfWriteSessions, ASessionTakesNoMoreThanTheFreeSpace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  int result[2];
  ASSERT_EQ(::pipe(result), 0);
  // The child gets its own mount namespace and reports through the pipe, so the small file system
  // never appears in the test process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string report;
    {
      // The inner scope matters because _exit runs no destructors: the folder object has to be
      // destroyed before the child leaves.
      TempFolder folder;
      // The order counts. The namespace is separated first, then its mounts are made private so
      // that later ones do not spread back to the parent, and only then is the tmpfs mounted over
      // the folder.
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
        report = "skip";
      } else {
        // Declared inside this branch so that the table is gone before the umount, which fails
        // while files on the file system are open.
        PdfWriteSessions sessions;
        auto token = sessions.begin(folder / "big.pdf", std::nullopt);
        // Chunks of 100 KiB against 256 KiB: the first two bring the total to 200, and the third
        // would need 300, so the refusal comes at index 2.
        const std::vector<std::uint8_t> chunk(100 * 1024, 'x');
        if (!token) {
          report = token.error().message;
        } else {
          for (int i = 0; i < 3; ++i) {
            if (auto appended = sessions.append(*token, chunk); !appended) {
              report += std::to_string(i) + ": " + appended.error().message;
            }
          }
          // Counted while the table still exists, so the zeros show that the refused append itself
          // ended the session and closed its file.
          report += " / " + std::to_string(sessions.open_count()) + " open, " +
                    std::to_string(descriptors_into(folder)) + " descriptors";
        }
        ::umount(folder.path().c_str());
      }
    }
    (void)!::write(result[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(result[1]);
  std::string report;
  char buffer[512];
  // Reads until end of file, which comes only once every write end is closed. That is why the
  // parent closed its own copy first.
  for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(result[0]);
  ::waitpid(child, nullptr, 0);
  if (report == "skip") GTEST_SKIP() << "cannot mount a file system here";
  EXPECT_EQ(report,
            "2: There is not enough free space on the disk to save big.pdf. / 0 open, 0 "
            "descriptors");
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
  // A stale identity is refused at the start, before a page has sent its chunks for nothing.
  auto refused = sessions.begin(target, loaded);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, changed);

  // This session begins with the current identity, so it is the check made at commit that has to
  // notice the replacement.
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
  // A target that has vanished counts as changed too: the commit must fail and not bring the file
  // back.
  EXPECT_FALSE(sessions.commit(*token));
  EXPECT_EQ(folder.entry_names(), "");
}

// A writer changes the last byte of a file again and again while chunks of the whole file are
// read: a chunk that is answered must hold the bytes of the identity it is answered with.
TEST(ReadPdfChunk, AWriteDuringTheReadIsRefusedNotMixedIn) {
  TempFolder folder;
  const std::string path = folder / "big.pdf";
  // Large enough that reading the whole file takes a while and a write can fall into the middle of
  // it.
  constexpr std::size_t kSize = 16 * 1024 * 1024;
  write_file(path, std::string(kSize, 'p'));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  std::mutex mutex;
  // Maps each version of the file to its last byte. Inode and modification time suffice as the
  // key, since the size stays the same throughout.
  std::map<std::pair<std::uint64_t, std::int64_t>, std::uint8_t> last_byte_at;  // ino, mtime
  const auto record = [&](std::uint8_t value) {
    const FileIdentity now = identity_of(path);
    std::lock_guard lock(mutex);
    last_byte_at[{now.ino, now.mtime_ns}] = value;
    return now.mtime_ns;
  };
  // The original version is recorded before the thread starts, as a read may finish before the
  // first write.
  std::int64_t last_mtime = record('p');
  std::atomic<bool> reading = true;
  std::thread writer([&] {
    for (std::uint8_t value = 0; reading; ++value) {
      // One version per time stamp: wait until the file system's clock has moved on.
      timespec coarse{};
      // Modification times advance with the coarse clock, so two writes within one tick would
      // share a key and the map would keep only the later byte. Testing the flag here as well lets
      // the thread stop during the wait.
      do {
        ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
      } while (coarse.tv_sec * 1'000'000'000LL + coarse.tv_nsec <= last_mtime && reading);
      // Overwrites the last byte in place, so the inode and the size stay the same and only the
      // time stamp tells the versions apart.
      if (::pwrite(fd, &value, 1, kSize - 1) != 1) break;
      last_mtime = record(value);
    }
  });

  struct Answer {
    FileIdentity identity;
    std::uint8_t last_byte;
  };
  std::vector<Answer> answers;
  std::vector<std::uint8_t> out;
  int refused = 0;
  for (int read = 0; read < 60; ++read) {
    out.clear();
    auto identity = read_pdf_chunk(path, 0, kSize, std::nullopt, out);
    if (!identity) {
      EXPECT_EQ(identity.error().message, "big.pdf changed on disk while it was read. Try again.");
      // A refused read must leave no partial bytes in the buffer.
      EXPECT_TRUE(out.empty());
      ++refused;
      continue;
    }
    ASSERT_EQ(out.size(), kSize);
    answers.push_back({*identity, out.back()});
  }
  // Cleared before the join, because the writer's loops end only when they see it.
  reading = false;
  writer.join();
  ::close(fd);

  // Compared only after the join: a read can meet a version that is already written but not yet
  // recorded by the writer.
  for (const Answer& answer : answers) {
    const auto found = last_byte_at.find({answer.identity.ino, answer.identity.mtime_ns});
    ASSERT_NE(found, last_byte_at.end());
    EXPECT_EQ(found->second, answer.last_byte) << "bytes of another version under this identity";
  }
  EXPECT_GT(refused, 0) << "no read overlapped a write: the race was not exercised";
  // Left alone, the file reads again.
  out.clear();
  auto calm = read_pdf_chunk(path, 0, kSize, std::nullopt, out);
  ASSERT_TRUE(calm) << calm.error().message;
}

TEST(ReadPdfChunk, ReadsRangesOfTheFileItWasAskedForAndNothingElse) {
  TempFolder folder;
  const std::string path = folder / "a.pdf";
  write_file(path, "0123456789");
  // The marker byte shows that a read appends to the buffer and does not replace what it holds:
  // offset 3 and length 4 give ">3456".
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
  // An offset of 20 in a file of 10 bytes is a success with no bytes, not an error.
  ASSERT_TRUE(read_pdf_chunk(path, 20, 5, *identity, out));
  EXPECT_TRUE(out.empty());

  // Another file under the same name, a FIFO (refused at once, never waited on), no file.
  replace_behind_our_back(folder, "a.pdf", "0123456789");
  // The new file has the same name, size and content, so the refusal rests on the file's identity
  // and not on its bytes.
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
  // The space becomes %20, and é becomes %C3%A9, its two UTF-8 bytes.
  EXPECT_TRUE(url->ends_with("/Scan%201%C3%A9.pdf"));

  WebResponse shown = previews.answer(*url, kPageOrigin);
  EXPECT_EQ(shown.status, 200);
  // The response carries an open descriptor and a length instead of the bytes, so the test reads
  // the body itself.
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
  // Flipping the lowest bit of the token's first character gives a token of the same length that
  // was never handed out.
  altered[std::string("palvix-pdf://").size()] ^= 1;
  EXPECT_EQ(previews.answer(altered, kPageOrigin).status, 404);

  write_file(path, "%PDF-1.7 changed, longer");
  // The token is still known but its file is another version, hence 409 rather than the 404 of an
  // unknown token. The size changed too, from 16 to 24 bytes, so the result does not depend on the
  // time stamp.
  EXPECT_EQ(previews.answer(*url, kPageOrigin).status, 409);
  EXPECT_FALSE(previews.open(path, FileIdentity{}));  // not the file it names

  auto again = previews.open(path, identity_of(path));
  ASSERT_TRUE(again);
  previews.release(*again);
  // Releasing makes the token unknown although the file itself is unchanged.
  EXPECT_EQ(previews.answer(*again, kPageOrigin).status, 404);
}

// Returns the first matching header's value, or "(none)", so that a missing header differs from an
// empty one in the table below.
std::string header_of(const WebResponse& response, std::string_view name) {
  for (const auto& header : response.headers) {
    if (same_header_name(header.name, name)) return header.value;
  }
  return "(none)";
}

// The viewer asks for the parts it shows: one range is answered with 206 and only its bytes,
// a range past the end with 416, and what the host does not serve as a range (several ranges,
// another unit, nonsense) with the whole file.
TEST(PdfPreviews, ARangeIsAnsweredWithOnlyItsBytes) {
  TempFolder folder;
  const std::string path = folder / "a.pdf";
  write_file(path, "0123456789");
  PdfPreviews previews;
  auto url = previews.open(path, identity_of(path));
  ASSERT_TRUE(url);

  struct Case {
    std::optional<std::string_view> range;
    int status;
    std::string content_range;
    std::string body;
  };
  // For ten bytes the last position is 9. An open end and an end of 100 are both cut to 9, a
  // suffix of 2 begins at 10 - 2 = 8, and a suffix of 20 begins at 0. A start of 10 or a suffix of
  // 0 selects nothing and gives 416, while the reversed 5-4 is malformed and is ignored.
  const std::vector<Case> cases = {
      {std::nullopt, 200, "(none)", "0123456789"},
      {"bytes=0-3", 206, "bytes 0-3/10", "0123"},
      {"bytes=7-", 206, "bytes 7-9/10", "789"},
      {"bytes=-2", 206, "bytes 8-9/10", "89"},
      {"bytes=-20", 206, "bytes 0-9/10", "0123456789"},
      {"bytes=5-100", 206, "bytes 5-9/10", "56789"},
      {"Bytes=4-4", 206, "bytes 4-4/10", "4"},
      {"bytes=10-", 416, "bytes */10", ""},
      {"bytes=-0", 416, "bytes */10", ""},
      {"bytes=0-1,4-5", 200, "(none)", "0123456789"},
      {"bytes=5-4", 200, "(none)", "0123456789"},
      {"items=0-3", 200, "(none)", "0123456789"},
      {"bytes=x-3", 200, "(none)", "0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range.value_or("no Range")));
    // One URL answers every case, so an answer does not use it up.
    const WebResponse answer = previews.answer(*url, c.range, kPageOrigin);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(header_of(answer, "Content-Range"), c.content_range);
    if (c.status == 416) {
      EXPECT_EQ(answer.file_body, nullptr);
      continue;
    }
    EXPECT_EQ(header_of(answer, "Accept-Ranges"), "bytes");
    ASSERT_NE(answer.file_body, nullptr);
    std::string body(answer.file_body->length, '\0');
    // The descriptor is on the whole file, and offset and length mark the part to send: "bytes=7-"
    // means offset 7 and length 3. Reading from 0 would return the wrong bytes.
    EXPECT_EQ(::pread(answer.file_body->fd, body.data(), body.size(),
                      static_cast<off_t>(answer.file_body->offset)),
              static_cast<ssize_t>(body.size()));
    EXPECT_EQ(body, c.body);
  }
}

}  // namespace
}  // namespace palvix::commands

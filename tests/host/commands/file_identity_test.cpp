/*
 * Tests the guard that stops a command from acting on a PDF that changed after it was loaded.
 * read_pdf_file returns an identity, the caller passes it to a later read, overwrite or delete,
 * and a mismatch fails with a message asking for a refresh. One test runs the commands against
 * several kinds of change, one follows the identity through a rewrite and a delete, and one covers
 * its JSON form.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/commands/file_identity.h"
#include "host/commands/pdf_commands.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// Takes its own stat, so the commands' identities are compared with the disk and not with each
// other. EXPECT is needed because ASSERT cannot be used in a function that returns a value.
FileIdentity identity_on_disk(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return identity_of(status);
}

// What another program may do to a loaded file before the page writes or deletes it.
struct Change {
  const char* what;
  std::function<void(const std::string& path, TempFolder& folder)> apply;
  const char* left;  // the file's content afterwards, or nullptr when it is gone
};

const std::vector<Change>& changes() {
  static const std::vector<Change> table = {
      {"replaced by a rename",
       [](const std::string& path, TempFolder& folder) {
         // The rename puts a different inode at the same path, and "other" disappears, so the
         // folder again lists only c.pdf.
         write_file(folder / "other", "six pages, newer");
         // A failed ASSERT leaves only this lambda, not the test that called it.
         ASSERT_EQ(std::rename((folder / "other").c_str(), path.c_str()), 0);
       },
       "six pages, newer"},
      {"rewritten in place, same size",
       [](const std::string& path, TempFolder&) {
         write_file(path, "FOUR PAGES");
         // Same inode and same 10-byte size, so the modification time has to give the change away.
         // Setting it by hand avoids relying on the clock's resolution.
         const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 5}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       "FOUR PAGES"},
      {"removed", [](const std::string& path, TempFolder&) { ::unlink(path.c_str()); }, nullptr},
  };
  return table;
}

// Each guarded command, run with the identity recorded when the file was loaded.
struct Command {
  const char* name;
  std::function<Status(const std::string& path, const FileIdentity& expected)> run;
};

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"overwrite",
       [](const std::string& path, const FileIdentity& expected) -> Status {
         const std::string bytes = "three pages";
         auto written = overwrite_pdf_file(
             path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
             expected);
         // Drops the written value so that the three commands fit one Status signature.
         if (!written) return written.error();
         return ok_status();
       }},
      {"delete", [](const std::string& path,
                    const FileIdentity& expected) { return delete_pdf_file(path, expected); }},
      {"read",
       [](const std::string& path, const FileIdentity& expected) -> Status {
         auto read = read_pdf_file(path, expected);
         if (!read) return read.error();
         return ok_status();
       }},
  };
  return table;
}

TEST(FileIdentity, EveryGuardedCommandRefusesAFileThatChangedSinceItWasLoaded) {
  for (const Command& command : commands()) {
    for (const Change& change : changes()) {
      SCOPED_TRACE(std::string(command.name) + ", file " + change.what);
      TempFolder folder;
      const std::string path = folder / "c.pdf";
      write_file(path, "four pages");
      auto loaded = read_pdf_file(path);
      ASSERT_TRUE(loaded.ok()) << loaded.error().message;
      EXPECT_EQ(loaded->identity, identity_on_disk(path));

      change.apply(path, folder);
      Status outcome = command.run(path, loaded->identity);

      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error().message,
                "c.pdf changed on disk since it was loaded. Refresh the list and try again.");
      // A refused command must keep the other program's content and leave no temporary file; when
      // the file is gone, an overwrite must not bring it back.
      if (change.left != nullptr) {
        EXPECT_EQ(read_file(path), change.left);
        EXPECT_EQ(folder.entry_names(), "c.pdf");
      } else {
        EXPECT_EQ(folder.entry_names(), "");
      }
    }
  }
}

TEST(FileIdentity, TheUnchangedFileIsWrittenAndTheAnswerIsTheNewIdentity) {
  TempFolder folder;
  const std::string path = folder / "c.pdf";
  write_file(path, "four pages");
  auto loaded = read_pdf_file(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;

  const std::string bytes = "three pages";
  auto written = overwrite_pdf_file(
      path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      loaded->identity);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(read_file(path), "three pages");
  EXPECT_EQ(written->identity, identity_on_disk(path));

  // The answer is what the next rewrite expects.
  ASSERT_TRUE(delete_pdf_file(path, written->identity).ok());
  EXPECT_EQ(folder.entry_names(), "");
}

TEST(FileIdentity, TravelsAsDecimalStringsWithoutLosingDigits) {
  // 2^63 + 1 overflows a signed 64-bit integer, and neither it nor 2^64 - 1 is exact as a double,
  // so as plain JSON numbers they would lose digits in a script.
  const FileIdentity identity{(std::uint64_t{1} << 63) + 1, 18446744073709551615u, 7,
                              -1'234'567'890'123'456'789};
  nlohmann::ordered_json json = identity;
  EXPECT_EQ(json.dump(), R"({"dev":"9223372036854775809","ino":"18446744073709551615","size":"7",)"
                         R"("mtimeNs":"-1234567890123456789"})");
  auto back = identity_from_json(nlohmann::json::parse(json.dump()));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, identity);

  // In order: a missing field, a number in place of a string, a negative size, trailing text after
  // the digits, and a string in place of the object. A negative mtimeNs is valid, as shown above.
  for (const char* bad :
       {R"({"dev":"1","ino":"2","size":"3"})", R"({"dev":1,"ino":"2","size":"3","mtimeNs":"4"})",
        R"({"dev":"1","ino":"2","size":"-3","mtimeNs":"4"})",
        R"({"dev":"1x","ino":"2","size":"3","mtimeNs":"4"})", R"("1")"}) {
    EXPECT_FALSE(identity_from_json(nlohmann::json::parse(bad)).ok()) << bad;
  }
}

}  // namespace
}  // namespace palvix::commands

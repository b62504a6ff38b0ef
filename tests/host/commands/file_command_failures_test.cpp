// The commands that take a path fail alike: with the system's text, and without touching the
// folder (no temporary file left, nothing replaced, nothing removed).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/commands/pdf_commands.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// The numbers are Linux errno values: 2 is ENOENT, 21 is EISDIR and 20 is ENOTDIR.
constexpr const char* kMissing = "No such file or directory (os error 2)";
constexpr const char* kIsFolder = "Is a directory (os error 21)";
constexpr const char* kNotFolder = "Not a directory (os error 20)";
// No errno here: C path strings end at a NUL, so the system would see only the shortened path.
constexpr const char* kNul = "file name contained an unexpected NUL byte";

// Turns results with different value types into plain text, so that one table can compare all
// three commands.
template <typename T>
std::string outcome(const Result<T>& result) {
  return result ? "ok" : result.error().message;
}

TEST(FileCommandFailures, CarryTheSystemTextAndChangeNothing) {
  TempFolder folder;
  // A folder with a PDF's name, so a refusal must come from what it is, not from its extension.
  std::filesystem::create_directory(folder / "sub.pdf");
  write_file(folder / "a.pdf", "old");
  // Differs from "old", so an overwrite that went through would show in a.pdf.
  const std::vector<std::uint8_t> bytes{'x'};

  using Command = std::function<std::string(const std::string&)>;
  const Command read = [](const std::string& path) { return outcome(read_pdf_file(path)); };
  const Command remove = [](const std::string& path) { return outcome(delete_pdf_file(path)); };
  const Command overwrite = [&](const std::string& path) {
    return outcome(overwrite_pdf_file(path, bytes));
  };
  // Cut at the NUL, these paths would name a.pdf.
  const std::string nul_path = folder / std::string("a.pdf\0.bak", 10);

  struct Case {
    const char* name;
    // Refers to one of the locals above, which must outlive the table.
    const Command& command;
    std::string path;
    const char* error;
  } cases[] = {
      {"read", read, folder / "missing.pdf", kMissing},
      {"read", read, folder / "sub.pdf", kIsFolder},
      {"read", read, nul_path, kNul},
      {"delete", remove, folder / "missing.pdf", kMissing},
      {"delete", remove, folder / "sub.pdf", kIsFolder},
      {"delete", remove, nul_path, kNul},
      {"overwrite", overwrite, folder / "missing/a.pdf", kMissing},
      {"overwrite", overwrite, "", kMissing},
      {"overwrite", overwrite, folder / "sub.pdf", kIsFolder},
      {"overwrite", overwrite, folder / "a.pdf/b.pdf", kNotFolder},
      {"overwrite", overwrite, nul_path, kNul},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.command(c.path), c.error) << c.name << " " << c.path;
    // Checked after each case because the rows share one folder, and a change would otherwise be
    // blamed on a later row.
    EXPECT_EQ(read_file(folder / "a.pdf"), "old") << c.name << " " << c.path;
    EXPECT_EQ(folder.entry_names(), "a.pdf sub.pdf") << c.name << " " << c.path;
    // An overwrite aimed at sub.pdf must not leave a file inside it either.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "sub.pdf")) << c.name << " " << c.path;
  }
}

}  // namespace
}  // namespace palvix::commands

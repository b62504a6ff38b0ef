/*
 * Covers choosing a folder in two steps: pick_pdf_folder asks the dialog and may return nothing,
 * and list_picked_folder turns the chosen path into a payload of path and files. A fake dialog
 * stands in for the real one, so no window is needed. The listing step is also called directly
 * with paths that no dialog returned.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/commands/pdf_commands.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::TempFolder;
using test_support::write_file;

// Answers the folder picker with a fixed result, where nullopt means the user cancelled, and fails
// the test if the save dialog is asked for.
class PickedFolder : public FileDialogs {
 public:
  explicit PickedFolder(std::optional<std::string> folder) : folder_(std::move(folder)) {}
  std::optional<std::string> pick_folder() override {
    ++picks;
    return folder_;
  }
  std::optional<std::string> choose_save_path(const SaveDialogOptions&) override {
    ADD_FAILURE() << "choosing a folder must not show the save dialog";
    return std::nullopt;
  }
  int picks = 0;

 private:
  std::optional<std::string> folder_;
};

TEST(SelectPdfFolder, CancelGivesNoFolder) {
  PickedFolder dialogs(std::nullopt);
  EXPECT_FALSE(pick_pdf_folder(dialogs).has_value());
  // A cancel is final: the picker is not shown a second time.
  EXPECT_EQ(dialogs.picks, 1);
}

TEST(SelectPdfFolder, ListsTheChosenFolder) {
  TempFolder folder;
  const std::string chosen = folder / "scans";
  std::filesystem::create_directory(chosen);
  // Created in reverse order, so the sorted result below does not come from creation order.
  write_file(chosen + "/b.pdf", "bb");
  write_file(chosen + "/a.pdf", "a");
  PickedFolder dialogs(chosen);

  auto picked = pick_pdf_folder(dialogs);
  ASSERT_TRUE(picked.has_value());
  auto payload = list_picked_folder(*picked);
  ASSERT_TRUE(payload.ok()) << payload.error().message;
  EXPECT_EQ(payload->path, chosen);
  ASSERT_EQ(payload->files.size(), 2u);
  EXPECT_EQ(payload->files[0].name, "a.pdf");
  EXPECT_EQ(payload->files[1].name, "b.pdf");
  EXPECT_EQ(payload->files[1].size, 2u);
}

TEST(SelectPdfFolder, FolderWithoutPdfsGivesEmptyFiles) {
  TempFolder folder;
  auto payload = list_picked_folder(folder.path());
  ASSERT_TRUE(payload.ok()) << payload.error().message;
  EXPECT_EQ(payload->path, folder.path());
  EXPECT_TRUE(payload->files.empty());
}

TEST(SelectPdfFolder, ListingFailureIsTheError) {
  TempFolder folder;
  auto payload = list_picked_folder(folder / "gone");
  ASSERT_FALSE(payload.ok());
  EXPECT_EQ(payload.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace palvix::commands

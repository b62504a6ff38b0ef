#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/commands/pdf_commands.h"
#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::TempFolder;
using test_support::write_file;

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

TEST(SelectPdfFolder, CancelGivesNoPayload) {
  PickedFolder dialogs(std::nullopt);
  auto selected = select_pdf_folder(dialogs);
  ASSERT_TRUE(selected.ok()) << selected.error().message;
  EXPECT_FALSE(selected->has_value());
  EXPECT_EQ(dialogs.picks, 1);
}

TEST(SelectPdfFolder, ListsTheChosenFolder) {
  TempFolder folder;
  const std::string chosen = folder / "scans\xFF";
  std::filesystem::create_directory(chosen);
  write_file(chosen + "/b.pdf", "bb");
  write_file(chosen + "/a.pdf", "a");
  PickedFolder dialogs(chosen);

  auto selected = select_pdf_folder(dialogs);
  ASSERT_TRUE(selected.ok()) << selected.error().message;
  ASSERT_TRUE(selected->has_value());
  const PdfFolderPayload& payload = **selected;
  EXPECT_EQ(payload.path, folder.path() + "/scans\xEF\xBF\xBD");
  ASSERT_EQ(payload.files.size(), 2u);
  EXPECT_EQ(payload.files[0].name, "a.pdf");
  EXPECT_EQ(payload.files[1].name, "b.pdf");
  EXPECT_EQ(payload.files[1].size, 2u);
}

TEST(SelectPdfFolder, FolderWithoutPdfsGivesEmptyFiles) {
  TempFolder folder;
  PickedFolder dialogs(folder.path());

  auto selected = select_pdf_folder(dialogs);
  ASSERT_TRUE(selected.ok()) << selected.error().message;
  ASSERT_TRUE(selected->has_value());
  EXPECT_EQ((*selected)->path, folder.path());
  EXPECT_TRUE((*selected)->files.empty());
}

TEST(SelectPdfFolder, ListingFailureIsTheError) {
  TempFolder folder;
  PickedFolder dialogs(folder / "gone");

  auto selected = select_pdf_folder(dialogs);
  ASSERT_FALSE(selected.ok());
  EXPECT_EQ(selected.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace palvix::commands

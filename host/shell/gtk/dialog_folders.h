#pragma once

#include <string>

namespace palvix::shell::gtk {

// What the folder picker and the save dialog say they do.
inline constexpr char kPickFolderTitle[] = "Choose a folder of PDFs";
inline constexpr char kSaveTitle[] = "Save the extracted pages";

// Where the file dialogs open: the folder last used in either of them during this run, while it
// still exists; else the user's Documents folder; else the home folder. Kept in memory only.
class DialogFolders {
 public:
  std::string start_folder() const;
  // A folder the user chose, or the folder of a file the user chose to save.
  void remember_folder(const std::string& folder);
  void remember_file(const std::string& file);

 private:
  std::string last_;
};

}  // namespace palvix::shell::gtk

#include "host/shell/gtk/dialog_folders.h"

#include <glib.h>

namespace palvix::shell::gtk {

namespace {

bool is_folder(const char* path) {
  return path != nullptr && *path != '\0' && g_file_test(path, G_FILE_TEST_IS_DIR);
}

}  // namespace

std::string DialogFolders::start_folder() const {
  if (is_folder(last_.c_str())) return last_;
  // Not "Recent", the toolkit's own choice: a folder the user keeps files in.
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (is_folder(documents)) return documents;
  return g_get_home_dir();
}

void DialogFolders::remember_folder(const std::string& folder) {
  last_ = folder;
}

void DialogFolders::remember_file(const std::string& file) {
  char* folder = g_path_get_dirname(file.c_str());
  last_ = folder;
  g_free(folder);
}

}  // namespace palvix::shell::gtk

// The desktop Trash through GIO, which follows the freedesktop.org Trash layout: the
// home Trash, or the Trash folder of the file's own volume. GIO does not say where a file went,
// so it is found again by its device and inode, which a move into the Trash keeps.

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/os_error.h"
#include "host/commands/file_identity.h"
#include "host/shell/desktop_services.h"

namespace palvix::shell {

namespace {

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The Trash folders a file of this folder and device may have gone to, as GIO picks them.
std::vector<std::string> trash_folders(const std::string& folder, dev_t device) {
  std::vector<std::string> folders;
  const std::string home_trash = std::string(g_get_user_data_dir()) + "/Trash";
  struct stat status {};
  if (::stat(g_get_user_data_dir(), &status) == 0 && status.st_dev == device) {
    folders.push_back(home_trash);
  }
  // The volume's top folder: the last parent on the same device.
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return folders;
  std::string top = resolved;
  ::free(resolved);
  while (top != "/") {
    const std::string up = parent_of(top);
    if (::stat(up.c_str(), &status) != 0 || status.st_dev != device) break;
    top = up;
  }
  const std::string uid = std::to_string(::getuid());
  const std::string base = top == "/" ? "" : top;
  folders.push_back(base + "/.Trash/" + uid);
  folders.push_back(base + "/.Trash-" + uid);
  return folders;
}

std::optional<commands::TrashedFile> find_trashed(const std::vector<std::string>& folders,
                                                  const struct stat& before) {
  for (const std::string& folder : folders) {
    const std::string files = folder + "/files";
    DIR* listing = ::opendir(files.c_str());
    if (listing == nullptr) continue;
    std::optional<commands::TrashedFile> found;
    while (dirent* entry = ::readdir(listing)) {
      if (entry->d_ino != before.st_ino) continue;
      struct stat status {};
      if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (status.st_dev != before.st_dev || status.st_ino != before.st_ino) continue;
      found = commands::TrashedFile{files + "/" + entry->d_name,
                                    folder + "/info/" + entry->d_name + ".trashinfo"};
      break;
    }
    ::closedir(listing);
    if (found) return found;
  }
  return std::nullopt;
}

class GioDesktopTrash final : public commands::FileTrash {
 public:
  bool can_trash(const std::string& path) override {
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    const bool can = info != nullptr &&
                     g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
    if (info != nullptr) g_object_unref(info);
    g_object_unref(file);
    return can;
  }

  Result<commands::TrashedFile> trash(const std::string& path) override {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) return last_os_error();
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (!trashed) {
      const bool none = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
      const std::string reason = error->message;
      g_error_free(error);
      if (none) return commands::no_trash_error(path);
      return Error{commands::file_name_of(path) + " could not be moved to the Trash (" + reason +
                   "). Nothing was deleted."};
    }
    // Gone to the Trash either way; one that cannot be found there just cannot be put back.
    return find_trashed(trash_folders(parent_of(path), before.st_dev), before)
        .value_or(commands::TrashedFile{});
  }
};

}  // namespace

std::unique_ptr<commands::FileTrash> create_desktop_trash() {
  return std::make_unique<GioDesktopTrash>();
}

}  // namespace palvix::shell

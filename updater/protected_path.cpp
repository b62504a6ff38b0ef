/*
 * Walks from a path up to "/" and stops at the first component another account could change.
 */
#include "updater/protected_path.h"

#include <sys/stat.h>

#include <string>

namespace palvix::updater {

Status check_protected_path(const std::filesystem::path& path, uid_t owner) {
  const auto unprotected = [](const std::filesystem::path& p) {
    return Error{"`" + p.string() + "` can be changed by another account than the administrator"};
  };
  if (!path.is_absolute() || path != path.lexically_normal()) return unprotected(path);
  std::filesystem::path at = path;
  while (true) {
    struct stat st;
    // lstat looks at a link itself, not its target. A folder writable by all is refused even with
    // the sticky bit set.
    if (::lstat(at.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != owner ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      return unprotected(at);
    }
    const auto parent = at.parent_path();
    // The parent of "/" is "/" itself, which ends the walk.
    if (parent == at) return ok_status();
    at = parent;
  }
}

}  // namespace palvix::updater

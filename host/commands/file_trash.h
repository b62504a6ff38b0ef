#pragma once

#include <string>

#include "base/result.h"

namespace palvix::commands {

// A file moved into the desktop Trash: where it lies there, and the record beside it that says
// where it came from. Putting it back removes both.
struct TrashedFile {
  std::string path;
  std::string info_path;
};

// The desktop Trash, which the shell provides: the commands stay plain POSIX. Any thread.
class FileTrash {
 public:
  virtual ~FileTrash() = default;
  // Whether the file at `path` can go to a Trash: its volume may have none.
  virtual bool can_trash(const std::string& path) = 0;
  // Moves the file (a link itself, not what it points to) into the Trash of its volume. Fails
  // with no_trash_error(path) when that volume has no Trash.
  virtual Result<TrashedFile> trash(const std::string& path) = 0;
};

// "<name> cannot be moved to the Trash; it will be deleted permanently"
Error no_trash_error(const std::string& path);

}  // namespace palvix::commands

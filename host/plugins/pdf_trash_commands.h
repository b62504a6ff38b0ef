#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "host/bridge/invocation.h"
#include "host/commands/file_trash.h"

namespace palvix::plugins {

// Delete through the desktop Trash, and its Undo. What went to the Trash is named to the page
// by a one-time token, so the page never names a path inside the Trash.
//
//   can_trash_pdf_file {path}             -> whether the file's volume has a Trash
//   trash_pdf_file {path, expected?}      -> token: the whole file went to the Trash
//   trash_pdf_copy {path, expected?}      -> token: a copy went, the file may now be rewritten
//   restore_trashed_pdf {token, expected?} -> identity of the file put back; `expected` is the
//       file written after the copy went, which alone it replaces
class PdfTrashCommands {
 public:
  explicit PdfTrashCommands(commands::FileTrash& trash) : trash_(&trash) {}

  // Runs `command`; false when it is none of these.
  bool handle(std::string_view command, bridge::Invocation& invocation);

  struct Trashed {
    std::string path;  // where the file was
    commands::TrashedFile file;
  };
  // Shared with the tasks on the worker pool.
  struct Table {
    std::mutex mutex;
    std::map<std::string, Trashed> entries;
  };

 private:
  commands::FileTrash* trash_;
  std::shared_ptr<Table> table_ = std::make_shared<Table>();
};

}  // namespace palvix::plugins

#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "host/commands/file_identity.h"
#include "host/commands/file_trash.h"

namespace palvix::commands {

// Delete through the Trash, and its Undo. Each refuses, changing nothing, when `path` no longer
// names the file `expected` (the one the page loaded).

// Moves the whole file into the Trash.
Result<TrashedFile> trash_pdf_file(FileTrash& trash, const std::string& path,
                                   const std::optional<FileIdentity>& expected);

// Puts a copy of the file, under its own name and recorded as coming from `path`, into the
// Trash, so the file itself can then be rewritten.
Result<TrashedFile> trash_pdf_copy(FileTrash& trash, const std::string& path,
                                   const std::optional<FileIdentity>& expected);

// Takes a trashed file back to `path`. With `current` (the identity of what was written there
// after the old version went to the Trash) it replaces that file, and only that file; without
// it, `path` must be free. A file changed since is never overwritten. Answers the identity of
// the file put back.
Result<FileIdentity> restore_trashed_pdf(const TrashedFile& trashed, const std::string& path,
                                         const std::optional<FileIdentity>& current);

}  // namespace palvix::commands

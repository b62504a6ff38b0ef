#pragma once

#include <memory>
#include <string_view>

#include "host/bridge/invocation.h"
#include "host/commands/file_dialogs.h"
#include "host/commands/pdf_previews.h"
#include "host/commands/pdf_write_sessions.h"
#include "host/plugins/saved_pdf_commands.h"

namespace palvix::plugins {

// The commands through which the page streams documents instead of holding them: files read in
// chunks, files written in sessions of chunks, and files on disk shown in the preview. Their
// file I/O runs on the worker pool; a session's chunks come one after another because the page
// waits for each answer before it sends the next.
//
//   read_pdf_chunk {path, offset, length, expected?}  -> bytes, then the JSON {"size",
//       "identity"}, then that JSON's length as 4 bytes little-endian
//   begin_pdf_save {}  -> session token, or null when the save dialog is cancelled
//   begin_pdf_overwrite {path, expected?}  -> session token
//   append_pdf_write {session, bytes}  -> null
//   commit_pdf_write {session}  -> identity of the file written, with "ownerChanged" and
//       "groupChanged" true where the new file could not keep the old owner or group
//   abort_pdf_write {session}            -> null
//   preview_pdf_file {path, expected}    -> URL of the preview scheme
//   release_pdf_preview {url}            -> null
class PdfStreamCommands {
 public:
  explicit PdfStreamCommands(commands::FileDialogs& dialogs) : dialogs_(&dialogs) {}

  // Runs `command`; false when it is none of these.
  bool handle(std::string_view command, bridge::Invocation& invocation);
  commands::PdfPreviews& previews() { return *previews_; }
  std::shared_ptr<commands::PdfWriteSessions> write_sessions() { return sessions_; }
  // Where the save sessions' files went.
  SavedPdfs& saved() { return *saved_; }

 private:
  commands::FileDialogs* dialogs_;
  // Shared with the tasks on the worker pool, which may outlive a call.
  std::shared_ptr<commands::PdfWriteSessions> sessions_ =
      std::make_shared<commands::PdfWriteSessions>();
  std::shared_ptr<commands::PdfPreviews> previews_ = std::make_shared<commands::PdfPreviews>();
  std::shared_ptr<SavedPdfs> saved_ = std::make_shared<SavedPdfs>();
};

}  // namespace palvix::plugins

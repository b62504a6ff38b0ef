#pragma once

#include <optional>
#include <string_view>

#include "host/bridge/command_handler.h"
#include "host/commands/file_dialogs.h"
#include "host/commands/file_launcher.h"
#include "host/commands/pdf_previews.h"
#include "host/plugins/pdf_stream_commands.h"
#include "host/plugins/pdf_trash_commands.h"

namespace palvix::plugins {

// The application's PDF file commands: decode every argument first, then answer once. Dialogs
// run here on the main thread; the file work runs on a worker and answers from there.
class PdfCommandHandler final : public bridge::CommandHandler {
 public:
  explicit PdfCommandHandler(commands::FileDialogs& dialogs)
      : dialogs_(&dialogs), streaming_(dialogs) {}
  // With the desktop's Trash, Delete can be taken back; with its file manager and default
  // applications, a saved file can be shown and opened.
  PdfCommandHandler(commands::FileDialogs& dialogs, commands::FileTrash& trash,
                    commands::FileLauncher& launcher)
      : dialogs_(&dialogs),
        launcher_(&launcher),
        streaming_(dialogs),
        trash_commands_(std::in_place, trash) {}

  bool handle(std::string_view command, bridge::Invocation& invocation) override;
  // The files on disk the page shows in its preview, for the scheme that serves them.
  commands::PdfPreviews& pdf_previews() { return streaming_.previews(); }
  std::shared_ptr<commands::PdfWriteSessions> write_sessions() {
    return streaming_.write_sessions();
  }

 private:
  commands::FileDialogs* dialogs_;
  commands::FileLauncher* launcher_ = nullptr;
  PdfStreamCommands streaming_;
  std::optional<PdfTrashCommands> trash_commands_;
};

}  // namespace palvix::plugins

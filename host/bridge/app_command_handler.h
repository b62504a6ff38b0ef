#pragma once

#include <string_view>

#include "host/bridge/invocation.h"
#include "host/bridge/pdf_stream_commands.h"
#include "host/commands/file_dialogs.h"

namespace palvix::bridge {

// The application's seven commands: decode every argument first, run the command, answer once.
class AppCommandHandler {
 public:
  explicit AppCommandHandler(commands::FileDialogs& dialogs)
      : dialogs_(&dialogs), streaming_(dialogs) {}

  // Runs `command` synchronously; false when there is no application command of that name.
  bool handle(std::string_view command, Invocation& invocation);
  commands::PdfPreviews& pdf_previews() { return streaming_.previews(); }

 private:
  commands::FileDialogs* dialogs_;
  PdfStreamCommands streaming_;
};

}  // namespace palvix::bridge

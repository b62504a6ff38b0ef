#pragma once

#include <string_view>

#include "host/bridge/invocation.h"
#include "host/commands/file_dialogs.h"

namespace palvix::bridge {

// The application's seven commands: decode every argument first, run the command, answer once.
class PdfCommandHandler {
 public:
  explicit PdfCommandHandler(commands::FileDialogs& dialogs) : dialogs_(&dialogs) {}

  // Runs `command` synchronously; false when there is no application command of that name.
  bool handle(std::string_view command, Invocation& invocation);

 private:
  commands::FileDialogs* dialogs_;
};

}  // namespace palvix::bridge

#pragma once

#include <string_view>

#include "host/bridge/invocation.h"
#include "host/commands/file_dialogs.h"

namespace palvix::bridge {

// The application's file commands: decode every argument first, then answer once. Dialogs run
// here on the main thread; the file work runs on a worker and answers from there.
class AppCommandHandler {
 public:
  explicit AppCommandHandler(commands::FileDialogs& dialogs) : dialogs_(&dialogs) {}

  // Starts `command`, which answers through `invocation` now or later from a worker; false when
  // there is no application command of that name.
  bool handle(std::string_view command, Invocation& invocation);

 private:
  commands::FileDialogs* dialogs_;
};

}  // namespace palvix::bridge

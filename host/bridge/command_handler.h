#pragma once

#include <string_view>

#include "host/bridge/invocation.h"

namespace palvix::bridge {

// The application's own commands (names without "plugin:"), handed to the bridge by the app.
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;

  // Runs `command` on the main thread; false when the application has no command of that name.
  // Otherwise it answers through `invocation` exactly once, now or later.
  virtual bool handle(std::string_view command, Invocation& invocation) = 0;
};

}  // namespace palvix::bridge

#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "host/bridge/invocation.h"

namespace palvix::bridge {

// A named bundle of host commands, called from the page as "plugin:<name>|<command>".
class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string name() const = 0;

  // Runs once before the first command. `section` is the plugin's own part of the plugin
  // settings, or nullptr when the settings have none.
  virtual Status setup(const nlohmann::json* section) {
    (void)section;
    return ok_status();
  }

  // Runs `command` on the main thread. Returns false when the plugin has no such command;
  // otherwise the plugin answers through `invocation` exactly once, now or later (a long
  // command copies the invocation into a task given to invocation.spawn()).
  virtual bool handle(std::string_view command, Invocation& invocation) = 0;
};

}  // namespace palvix::bridge

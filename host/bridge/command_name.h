#pragma once

#include <optional>
#include <string_view>

namespace palvix::bridge {

// "plugin:<plugin>|<command>" split into its parts.
struct PluginCommandName {
  std::string_view plugin;
  std::string_view command;  // empty when there is no "|"
};

// The parts of a plugin-form command name, or nullopt for an application command.
std::optional<PluginCommandName> parse_plugin_command(std::string_view full_name);

}  // namespace palvix::bridge

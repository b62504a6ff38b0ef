/*
 * Splits a plugin-form name into views of the caller's text, which must outlive the result.
 */
#include "host/bridge/command_name.h"

namespace palvix::bridge {

std::optional<PluginCommandName> parse_plugin_command(std::string_view full_name) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!full_name.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = full_name.substr(kPrefix.size());
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginCommandName{rest, {}};
  std::string_view command = rest.substr(bar + 1);
  // Cuts at a second bar: `plugin:a|b|c` gives command `b`. Without one, npos keeps everything.
  command = command.substr(0, command.find('|'));
  return PluginCommandName{rest.substr(0, bar), command};
}

}  // namespace palvix::bridge

/*
 * Checks how a full command name is split into plugin and command, and which names count as plugin
 * commands at all.
 */
#include "host/bridge/command_name.h"

#include <gtest/gtest.h>

namespace palvix::bridge {
namespace {

// The prefix is case-sensitive, a missing `|` leaves the command empty, and text after a second
// `|` is dropped: `plugin:a|b|c` gives `a` and `b`.
TEST(CommandNameTest, SplitsPluginFormNames) {
  struct Case {
    const char* full;
    bool plugin_form;
    const char* plugin;
    const char* command;
  } cases[] = {
      {"plugin:updater|check", true, "updater", "check"},
      {"plugin:updater", true, "updater", ""},
      {"plugin:a|b|c", true, "a", "b"},
      {"plugin:|x", true, "", "x"},
      {"read_pdf_file", false, "", ""},
      {"Plugin:a|b", false, "", ""},
  };
  for (const Case& c : cases) {
    auto parsed = parse_plugin_command(c.full);
    ASSERT_EQ(parsed.has_value(), c.plugin_form) << c.full;
    if (!parsed) continue;
    EXPECT_EQ(parsed->plugin, c.plugin) << c.full;
    EXPECT_EQ(parsed->command, c.command) << c.full;
  }
}

}  // namespace
}  // namespace palvix::bridge

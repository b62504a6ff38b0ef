#include "host/config/capability_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace palvix {
namespace {

using bridge::CapabilitySet;

TEST(CapabilityTableTest, HoldsTheNinetyEightCommandsPerPlugin) {
  CapabilitySet set = palvix_capability_set();
  std::map<std::string, int> per_plugin;
  for (const auto& [command, grants] : set.grants()) {
    ASSERT_TRUE(command.starts_with("plugin:")) << command;
    std::string plugin = command.substr(7, command.find('|') - 7);
    ++per_plugin[plugin];
    bool doubled =
        command == "plugin:updater|check" || command == "plugin:updater|download_and_install";
    EXPECT_EQ(grants.size(), doubled ? 2u : 1u) << command;
  }
  EXPECT_EQ(set.grants().size(), 99u);
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 8},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"opened_files", 1},
                                                    {"path", 8},
                                                    {"process", 2},
                                                    {"resources", 1},
                                                    {"tray", 12},
                                                    {"updater", 4},
                                                    {"webview", 4},
                                                    {"window", 28}}));
  EXPECT_TRUE(set.denied().empty());
  EXPECT_TRUE(set.grants().count("plugin:app|shell_version"));
}

TEST(CapabilityTableTest, AdmitsOnlyTheMainWindowOfTheAppScheme) {
  CapabilitySet set = palvix_capability_set();
  struct Case {
    const char* command;
    const char* window;
    bool local;
    bool allowed;
  } cases[] = {
      {"plugin:updater|check", "main", true, true},
      {"plugin:updater|download_and_install", "main", true, true},
      {"plugin:process|restart", "main", true, true},
      {"plugin:resources|close", "main", true, true},
      {"plugin:updater|check", "other", true, false},
      {"plugin:updater|check", "main2", true, false},
      {"plugin:process|restart", "main", false, false},
      {"plugin:window|start_dragging", "main", true, false},
      {"plugin:window|close", "main", true, false},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:webview|print", "main", true, false},
      {"greet", "main", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set.allows(c.command, c.window, "main", c.local), c.allowed)
        << c.command << " from " << c.window << (c.local ? " (local)" : " (remote)");
  }
  EXPECT_EQ(set.matching_grants("plugin:updater|check", "main", "main", true).size(), 2u);
}

TEST(CapabilityTableTest, DeniedCommandsLoseTheirGrants) {
  CapabilitySet set = palvix_capability_set();
  set.deny("plugin:process|exit");
  EXPECT_FALSE(set.allows("plugin:process|exit", "main", "main", true));
  EXPECT_TRUE(set.allows("plugin:process|restart", "main", "main", true));
}

}  // namespace
}  // namespace palvix

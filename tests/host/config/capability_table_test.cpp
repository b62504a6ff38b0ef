/*
 * Checks which commands the app's capability set lets through, and that each granted one gets a
 * definite answer. One test posts every granted command through a real bridge with recording
 * plugins; the others ask the set directly, with combinations of command, window and local or
 * remote origin.
 */
#include "host/config/capability_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "host/bridge/plugin.h"
#include "tests/host/bridge/bridge_harness.h"

namespace palvix {
namespace {

using bridge::CapabilitySet;
using bridge::Invocation;
using bridge::Plugin;
using bridge::testing::body_of;
using bridge::testing::BridgeHarness;

// Stands in for a plugin that implements commands (those the app registers at start-up, and the
// core's "resources"): takes every command and notes it.
class RecordingPlugin : public Plugin {
 public:
  // Keeps a pointer to the caller's set, so that set must live as long as commands can still
  // arrive.
  RecordingPlugin(std::string name, std::set<std::string>& reached)
      : name_(std::move(name)), reached_(&reached) {}
  std::string name() const override { return name_; }
  bool handle(std::string_view command, Invocation& invocation) override {
    // Rebuilds the full command name from the plugin name and the bare command: updater and check
    // give plugin:updater|check, the form the grants use.
    reached_->insert("plugin:" + name_ + "|" + std::string(command));
    invocation.resolve("reached");
    return true;
  }

 private:
  std::string name_;
  std::set<std::string>* reached_;
};

TEST(CapabilityTableTest, EveryGrantedCommandReachesAPluginOrIsRefusedByName) {
  BridgeHarness harness;
  std::set<std::string> reached;
  for (const char* plugin : {"updater", "process", "opened_files", "resources"}) {
    harness.bridge.add_plugin(std::make_unique<RecordingPlugin>(plugin, reached));
  }
  CapabilitySet set = palvix_capability_set();
  // With nothing denied, the grants listed below are the complete set of rules.
  EXPECT_TRUE(set.denied().empty());
  for (const auto& [command, grants] : set.grants()) {
    auto answer = harness.post(command, "{}");
    ASSERT_TRUE(answer) << command;
    // A granted command may lack a plugin here, but then the answer must be the not-found message
    // with its name. A refusal by the capability check would give another text and fail.
    std::string expected =
        reached.contains(command) ? R"("reached")" : R"("Command )" + command + R"( not found")";
    EXPECT_EQ(body_of(*answer), expected) << command;
  }
  // What the page calls must arrive.
  for (const char* command : {"plugin:updater|check", "plugin:updater|download_and_install",
                              "plugin:process|restart", "plugin:opened_files|take"}) {
    // The loop above also accepts not-found answers, so it would pass if one of these commands had
    // no handler.
    EXPECT_TRUE(reached.contains(command)) << command;
  }
}

TEST(CapabilityTableTest, AdmitsOnlyTheMainWindowOfTheAppScheme) {
  CapabilitySet set = palvix_capability_set();
  struct Case {
    const char* command;
    const char* window;
    bool local;
    // The allowed rows pair a granted command with the local main window, and the refused ones
    // break one of these conditions. The main2 row shows that a window label must match in full,
    // not just by its beginning.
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
  // Both matching grants are returned, not just the first one found.
  EXPECT_EQ(set.matching_grants("plugin:updater|check", "main", "main", true).size(), 2u);
}

TEST(CapabilityTableTest, DeniedCommandsLoseTheirGrants) {
  CapabilitySet set = palvix_capability_set();
  // A denial names one full command, so restart of the same plugin stays allowed.
  set.deny("plugin:process|exit");
  EXPECT_FALSE(set.allows("plugin:process|exit", "main", "main", true));
  EXPECT_TRUE(set.allows("plugin:process|restart", "main", "main", true));
}

}  // namespace
}  // namespace palvix

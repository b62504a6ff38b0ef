#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "host/bridge/plugin.h"
#include "tests/host/bridge/bridge_harness.h"

namespace palvix::bridge::testing {
namespace {

// Answers the one command it knows with its own name.
class EchoPlugin : public Plugin {
 public:
  EchoPlugin(std::string name, std::string command)
      : name_(std::move(name)), command_(std::move(command)) {}
  std::string name() const override { return name_; }
  bool handle(std::string_view command, Invocation& invocation) override {
    if (command != command_) return false;
    invocation.resolve(name_ + "|" + command_);
    return true;
  }

 private:
  std::string name_;
  std::string command_;
};

class RoutingTest : public ::testing::Test {
 protected:
  RoutingTest() {
    harness.bridge.add_plugin(std::make_unique<EchoPlugin>("process", "restart"));
    harness.bridge.add_plugin(std::make_unique<EchoPlugin>("updater", "check"));
  }
  BridgeHarness harness;
};

TEST_F(RoutingTest, GatesAndDispatchesEachCommand) {
  struct Case {
    const char* command;
    std::string_view origin;
    bool ok;
    std::string body;
  } cases[] = {
      {"plugin:process|restart", kAppOrigin, true, R"("process|restart")"},
      {"plugin:updater|check", kAppOrigin, true, R"("updater|check")"},
      // The plugin exists but the capability set does not name the command.
      {"plugin:process|kill", kAppOrigin, false,
       R"("Command plugin:process|kill not allowed by ACL")"},
      {"plugin:window|start_dragging", kAppOrigin, false,
       R"("Command plugin:window|start_dragging not allowed by ACL")"},
      // No such plugin, so no grant either: refused, not "not found".
      {"plugin:nope|check", kAppOrigin, false, R"("Command plugin:nope|check not allowed by ACL")"},
      // Granted, but the core plugin does not implement it.
      {"plugin:window|title", kAppOrigin, false, R"("Command plugin:window|title not found")"},
      // Granted, but no plugin of that name is registered.
      {"plugin:tray|new", kAppOrigin, false, R"("Command plugin:tray|new not found")"},
      {"plugin:process|restart", kRemoteOrigin, false,
       R"("Command plugin:process|restart not allowed by ACL")"},
      {"frobnicate", kAppOrigin, false, R"("Command frobnicate not found")"},
      {"greet", kRemoteOrigin, false, R"("Command greet not allowed by ACL")"},
      {"Greet", kAppOrigin, false, R"("Command Greet not found")"},
  };
  for (const Case& c : cases) {
    PostOptions options;
    options.origin = std::string(c.origin);
    auto answer = harness.post(c.command, R"({"name":"x"})", options);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_EQ(header_of(*answer, "Palvix-Response"), c.ok ? "ok" : "error") << c.command;
    EXPECT_EQ(body_of(*answer), c.body) << c.command;
  }
}

TEST_F(RoutingTest, LocalApplicationCommandsSkipTheGate) {
  auto answer = harness.post("greet", R"({"name":"Ada"})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(header_of(*answer, "Palvix-Response"), "ok");
  EXPECT_TRUE(body_of(*answer).starts_with(R"("Hello, Ada!)")) << body_of(*answer);
}

TEST_F(RoutingTest, PluginNameEndsAtTheFirstBar) {
  // "plugin:process|restart|x" names the plugin "process" and its command "restart"; the gate
  // still looks at the full text, which is not granted.
  auto answer = harness.post("plugin:process|restart|x", "{}");
  ASSERT_TRUE(answer);
  EXPECT_EQ(body_of(*answer), R"("Command plugin:process|restart|x not allowed by ACL")");
}

TEST_F(RoutingTest, WrongInvokeKeyIsDroppedWithoutShowingTheExpectedKey) {
  PostOptions options;
  options.key = std::string(kOtherKey);
  ::testing::internal::CaptureStderr();
  auto answer = harness.post("greet", R"({"name":"x"})", options);
  std::string diagnostic = ::testing::internal::GetCapturedStderr();

  EXPECT_FALSE(answer);
  EXPECT_TRUE(harness.answers.empty());
  EXPECT_NE(diagnostic.find("invoke key mismatch"), std::string::npos) << diagnostic;
  EXPECT_NE(diagnostic.find("20 characters"), std::string::npos) << diagnostic;
  EXPECT_EQ(diagnostic.find(kTestKey), std::string::npos) << diagnostic;
  EXPECT_EQ(diagnostic.find(kOtherKey), std::string::npos) << diagnostic;
  EXPECT_EQ(std::count(diagnostic.begin(), diagnostic.end(), '\n'), 1);

  // The bridge keeps serving after a dropped request.
  EXPECT_TRUE(harness.post("greet", R"({"name":"x"})"));
}

}  // namespace
}  // namespace palvix::bridge::testing

/*
 * Checks plugin registration, setup and command handling. The registry tests use a plugin that
 * logs each setup call, so the log shows both the order and any repeated call. The harness tests
 * send commands through a whole bridge: one plugin answers from a worker thread, whose result must
 * pass through the main thread's queue, and another reports the request headers it can see.
 */
#include "host/bridge/plugin_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/bridge/core_plugins.h"
#include "tests/host/bridge/bridge_harness.h"

namespace palvix::bridge::testing {
namespace {

class RecordingPlugin : public Plugin {
 public:
  // `log` is borrowed and must outlive the plugin. An empty `failure` makes setup succeed.
  RecordingPlugin(std::string name, std::vector<std::string>* log, std::string failure = "")
      : name_(std::move(name)), log_(log), failure_(std::move(failure)) {}
  std::string name() const override { return name_; }
  Status setup(const nlohmann::json* section) override {
    // The entry is written before the failure check, so a failing setup also shows in the log. A
    // null `section` means the configuration has no entry for this plugin.
    log_->push_back(name_ + ":" + (section ? section->dump() : "none"));
    if (!failure_.empty()) return Error{failure_};
    return ok_status();
  }
  bool handle(std::string_view, Invocation&) override { return false; }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  std::string failure_;
};

// The bridge brings nine core plugins of its own, and one added later is listed after them.
TEST(PluginRegistryTest, CorePluginsComeInTheirOrder) {
  BridgeHarness harness;
  harness.bridge.add_plugin(std::make_unique<UnimplementedPlugin>("updater"));
  EXPECT_EQ(harness.bridge.plugin_names(),
            (std::vector<std::string>{"path", "event", "window", "webview", "app", "resources",
                                      "image", "menu", "channel", "updater"}));
}

TEST(PluginRegistryTest, ReRegisteringMovesTheNameToTheEnd) {
  std::vector<std::string> log;
  PluginRegistry registry;
  registry.add(std::make_unique<RecordingPlugin>("a", &log));
  registry.add(std::make_unique<RecordingPlugin>("b", &log));
  registry.add(std::make_unique<RecordingPlugin>("a", &log, "second a"));
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"b", "a"}));
  // The configuration is `{"b":{"k":1}}`, so `b` receives its section and `a` receives null. The
  // first `a` was replaced before setup, so it never reaches the log.
  Status status = registry.setup(nlohmann::json{{"b", {{"k", 1}}}});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "failed to set up plugin `a`: second a");
  EXPECT_EQ(log, (std::vector<std::string>{"b:{\"k\":1}", "a:none"}));
}

TEST(PluginRegistryTest, SetupRunsOncePerPlugin) {
  std::vector<std::string> log;
  PluginRegistry registry;
  registry.add(std::make_unique<RecordingPlugin>("a", &log));
  ASSERT_TRUE(registry.setup(nlohmann::json::object()));
  registry.add(std::make_unique<RecordingPlugin>("b", &log));
  // The second call sets up `b` alone; `a` was set up by the first call and is not logged again.
  ASSERT_TRUE(registry.setup(nlohmann::json::object()));
  EXPECT_EQ(log, (std::vector<std::string>{"a:none", "b:none"}));
}

// Answers from a worker thread, as the updater does.
class WorkerPlugin : public Plugin {
 public:
  std::string name() const override { return "updater"; }
  bool handle(std::string_view command, Invocation& invocation) override {
    if (command != "check") return false;
    auto timeout = invocation.args().optional_u64("timeout");
    if (!timeout) {
      invocation.reject(timeout.error().message);
      return true;
    }
    // The invocation is captured by value because the worker may use it after `handle` has
    // returned.
    invocation.spawn([invocation] {
      worker_thread = std::this_thread::get_id();
      invocation.resolve(nlohmann::ordered_json{{"available", false}});
      // The first answer settles the invocation; the test expects exactly one response.
      invocation.resolve("ignored second answer");
    });
    return true;
  }
  // Static, so the test can read it after giving the plugin away. It is written before the answer
  // is posted, so the queue's mutex orders that write before the test's read.
  static inline std::thread::id worker_thread;
};

TEST(PluginRegistryTest, WorkerAnswersReachThePageOnTheMainThread) {
  BridgeHarness harness;
  harness.bridge.add_plugin(std::make_unique<WorkerPlugin>());
  auto answer = harness.post("plugin:updater|check", R"({"timeout":30})");
  EXPECT_FALSE(answer);  // not yet: the worker answers later

  ASSERT_TRUE(harness.main.wait_for_post());
  // The worker has posted its answer, but the page gets nothing until the main thread runs the
  // task.
  EXPECT_TRUE(harness.answers.empty());
  harness.main.run_posted();
  ASSERT_EQ(harness.answers.size(), 1u);
  EXPECT_EQ(body_of(harness.answers[0]), R"({"available":false})");
  EXPECT_NE(WorkerPlugin::worker_thread, std::this_thread::get_id());

  // A synchronous application command is not held up by the running task.
  EXPECT_TRUE(harness.post("greet", R"({"name":"x"})"));
}

// Reports which request headers it can see.
class HeaderPlugin : public Plugin {
 public:
  std::string name() const override { return "process"; }
  bool handle(std::string_view command, Invocation& invocation) override {
    if (command != "restart") return false;
    // The lookup uses `x-extra` while the test sends `X-Extra`, so header names must match without
    // regard to case.
    invocation.resolve(nlohmann::ordered_json{
        {"extra", std::string(invocation.header("x-extra").value_or("none"))},
        {"key", invocation.header("Palvix-Invoke-Key").has_value()}});
    return true;
  }
};

TEST(PluginRegistryTest, CommandsSeeRequestHeadersButNotTheKey) {
  BridgeHarness harness;
  harness.bridge.add_plugin(std::make_unique<HeaderPlugin>());
  PostOptions options;
  options.extra_headers = {{"X-Extra", "1"}};
  auto answer = harness.post("plugin:process|restart", "{}", options);
  ASSERT_TRUE(answer);
  // `make_post` does send the invoke key, so `false` shows that the bridge withholds it from
  // plugins.
  EXPECT_EQ(body_of(*answer), R"({"extra":"1","key":false})");
}

}  // namespace
}  // namespace palvix::bridge::testing

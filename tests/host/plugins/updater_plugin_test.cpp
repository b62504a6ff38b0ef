// The updater plugin's side of the bridge: how it reads its arguments and the resource ids the
// page hands back. Nothing here reaches the network: every case fails before a request is made.
#include "host/plugins/updater_plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/config/configuration.h"
#include "tests/host/bridge/bridge_harness.h"

namespace palvix::bridge::testing {
namespace {

// Fixture that gives each test its own bridge with the updater plugin installed. Tests send a
// command through call() and compare the JSON text that comes back; foreign_resource() supplies an
// id that exists but names the wrong kind of object.
class UpdaterPluginTest : public ::testing::Test {
 protected:
  UpdaterPluginTest() {
    harness.bridge.add_plugin(plugins::make_updater_plugin(
        {.current_version = updater::SemVer::parse("1.0.0").value(), .ca_file = std::nullopt}));
    // The plugin must be added before this call for the setup to include it. The check is an
    // EXPECT because a fatal ASSERT cannot be used in a constructor.
    EXPECT_TRUE(harness.bridge.setup_plugins(make_configuration().plugins).ok());
  }

  // The answer's body: the commands answer from a worker, through the main thread.
  std::string call(const std::string& command, const nlohmann::json& args) {
    // The count is taken before the command is sent, so an answer that arrives during the send
    // itself ends the loop below without a wait.
    const std::size_t before = harness.answers.size();
    harness.bridge.handle_ipc_scheme(make_post("plugin:updater|" + command, args.dump()),
                                     harness.recorder());
    while (harness.answers.size() == before) {
      // When no post arrives, the helper returns a text that matches no expected answer, so a lost
      // answer fails the comparison instead of looping forever.
      if (!harness.main.wait_for_post()) return "(no answer)";
      harness.main.run_posted();
    }
    return body_of(harness.answers.back());
  }

  // A resource of another kind than the command expects.
  ResourceId foreign_resource() {
    // The local type is unrelated to anything the plugin stores, so the id is present in the table
    // while a lookup for the plugin's own type must fail.
    struct Other : Resource {};
    return harness.bridge.resources().webview().add(std::make_shared<Other>());
  }

  // Answers pile up here over all calls of one test, which is why call() compares counts and reads
  // the last entry.
  BridgeHarness harness;
};

// Each row breaks one argument. The rows with `rid` or `updateRid` 1 expect a complaint about
// another argument, not about resource 1, so arguments are read before ids are looked up. The
// value 4294967296 is 2^32, one more than a u32 can hold.
TEST_F(UpdaterPluginTest, ArgumentsAreCheckedBeforeAnyRequest) {
  // Shared by the three bad shapes of `headers`: not an array, a pair with one element, and a pair
  // whose value is a number.
  const std::string pairs = "expected a sequence of [name, value] string pairs";
  struct Case {
    const char* command;
    const char* args;
    std::string error;
  } cases[] = {
      {"check", R"({"headers":"x"})", "invalid args `headers` for command `check`: " + pairs},
      {"check", R"({"headers":[["a"]]})", "invalid args `headers` for command `check`: " + pairs},
      {"check", R"({"headers":[["a",1]]})", "invalid args `headers` for command `check`: " + pairs},
      {"check", R"({"timeout":-1})",
       "invalid args `timeout` for command `check`: invalid value: integer `-1`, expected u64"},
      {"check", R"({"proxy":5})",
       "invalid args `proxy` for command `check`: invalid type: integer `5`, expected a string"},
      {"check", R"({"allowDowngrades":"yes"})",
       "invalid args `allowDowngrades` for command `check`: invalid type: string \"yes\", "
       "expected a boolean"},
      {"download", R"({"onEvent":"__CHANNEL__:1"})",
       "invalid args `rid` for command `download`: command download missing required key rid"},
      {"download", R"({"rid":1,"onEvent":"events"})",
       "invalid args `onEvent` for command `download`: invalid channel value `events`, expected "
       "a string in the `__CHANNEL__:ID` format"},
      {"download_and_install", R"({"rid":4294967296,"onEvent":"__CHANNEL__:1"})",
       "invalid args `rid` for command `download_and_install`: invalid value: integer "
       "`4294967296`, expected u32"},
      {"install", R"({"updateRid":1})",
       "invalid args `bytesRid` for command `install`: command install missing required key "
       "bytesRid"},
  };
  for (const Case& c : cases) {
    // An error reaches the page as a JSON string, so the expected text is dumped too; otherwise
    // the quotes around "yes" would differ by their escapes.
    EXPECT_EQ(call(c.command, nlohmann::json::parse(c.args)), nlohmann::json(c.error).dump())
        << c.args;
  }
}

TEST_F(UpdaterPluginTest, ResourceIdsMustNameAnObjectOfTheRightKind) {
  const ResourceId foreign = foreign_resource();
  const std::string invalid_foreign =
      nlohmann::json("The resource id " + std::to_string(foreign) + " is invalid.").dump();
  // The only resource this test adds is the foreign one, and 999 stands for an id that was never
  // handed out.
  const std::string invalid_unknown = nlohmann::json("The resource id 999 is invalid.").dump();
  const nlohmann::json channel = "__CHANNEL__:1";

  EXPECT_EQ(call("download", {{"rid", foreign}, {"onEvent", channel}}), invalid_foreign);
  EXPECT_EQ(call("download", {{"rid", 999}, {"onEvent", channel}}), invalid_unknown);
  EXPECT_EQ(call("download_and_install", {{"rid", foreign}, {"onEvent", channel}}),
            invalid_foreign);
  // Both ids are foreign here, so this row cannot tell which is looked up first. The next one can:
  // its message names 999, so `updateRid` fails before `bytesRid` is considered.
  EXPECT_EQ(call("install", {{"updateRid", foreign}, {"bytesRid", foreign}}), invalid_foreign);
  EXPECT_EQ(call("install", {{"updateRid", 999}, {"bytesRid", foreign}}), invalid_unknown);
  // A failed lookup takes nothing away.
  EXPECT_TRUE(harness.bridge.resources().webview().contains(foreign));
}

}  // namespace
}  // namespace palvix::bridge::testing

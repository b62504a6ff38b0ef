/*
 * Follows channel messages from `send` to the script that the page would run. Small messages
 * travel inside a `runCallback` script, while large ones are stored in the bridge and announced by
 * `fetchChannelData`, after which the page collects them with the `plugin:channel|fetch` command.
 * The tests also cover the end marker sent when a channel's last copy goes away, sends from a
 * worker thread, and commands that receive a channel as an argument.
 */
#include "host/bridge/channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/bridge/plugin.h"
#include "tests/host/bridge/bridge_harness.h"

namespace palvix::bridge::testing {
namespace {

// A JSON string message whose JSON text is exactly `size` bytes.
std::string json_text_of_size(std::size_t size) {
  // The two quotes count towards `size`, so it must be at least 2; anything smaller would wrap
  // around in the unsigned subtraction.
  return "\"" + std::string(size - 2, 'a') + "\"";
}

class ChannelTest : public ::testing::Test {
 protected:
  const std::vector<std::string>& scripts() { return harness.scripts.scripts; }
  // With `nullopt` the request carries no data id header at all, which is a different case from a
  // malformed one.
  std::optional<WebResponse> fetch(std::optional<std::string> data_id) {
    PostOptions options;
    if (data_id) options.extra_headers = {{"Palvix-Channel-Data-Id", *data_id}};
    return harness.post("plugin:channel|fetch", "{}", options);
  }
  BridgeHarness harness;
};

TEST_F(ChannelTest, SmallMessagesGoInlineAndLargeOnesAreQueued) {
  Channel channel = harness.bridge.open_channel(7);
  // One byte under the limit is still sent inline; a message of exactly the limit is queued. The
  // raw messages below probe their own limit in the same way.
  channel.send_json_text(json_text_of_size(kInlineJsonMessageLimit - 1));
  channel.send_json_text(json_text_of_size(kInlineJsonMessageLimit));
  channel.send(nlohmann::ordered_json{{"event", "Progress"}, {"data", {{"chunkLength", 5}}}});
  channel.send_raw(std::vector<std::uint8_t>(kInlineRawMessageLimit - 1, 9));
  channel.send_raw(std::vector<std::uint8_t>(kInlineRawMessageLimit, 9));

  // Five sends give five scripts without running posted tasks, since sends made on the main thread
  // are evaluated at once. The channel is still alive, so there is no end marker yet.
  ASSERT_EQ(scripts().size(), 5u);
  EXPECT_EQ(scripts()[0], "window.__PALVIX_INTERNALS__.runCallback(7, {\"index\":0,\"message\":" +
                              json_text_of_size(kInlineJsonMessageLimit - 1) + "})");
  // The arguments are the callback id, the message index and the data id. Index and data id count
  // separately: the second queued message below has index 4 but data id 2.
  EXPECT_EQ(scripts()[1], "window.__PALVIX_INTERNALS__.fetchChannelData(7, 1, 1)");
  EXPECT_EQ(scripts()[2],
            "window.__PALVIX_INTERNALS__.runCallback(7, {\"index\":2,\"message\":"
            "{\"event\":\"Progress\",\"data\":{\"chunkLength\":5}}})");
  EXPECT_TRUE(scripts()[3].starts_with(
      "window.__PALVIX_INTERNALS__.runCallback(7, {\"index\":3,\"message\":[9,9,"));
  EXPECT_EQ(scripts()[4], "window.__PALVIX_INTERNALS__.fetchChannelData(7, 4, 2)");
  EXPECT_EQ(harness.bridge.channel_data().size(), 2u);
}

TEST_F(ChannelTest, FetchAnswersQueuedDataOnce) {
  Channel channel = harness.bridge.open_channel(7);
  channel.send_json_text(json_text_of_size(kInlineJsonMessageLimit));
  channel.send_raw(std::vector<std::uint8_t>(kInlineRawMessageLimit, 9));

  auto json = fetch("1");
  ASSERT_TRUE(json);
  EXPECT_EQ(header_of(*json, "Palvix-Response"), "ok");
  EXPECT_EQ(header_of(*json, "Content-Type"), "application/json");
  EXPECT_EQ(body_of(*json), json_text_of_size(kInlineJsonMessageLimit));

  auto raw = fetch("2");
  EXPECT_EQ(header_of(*raw, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(raw->body, std::vector<std::uint8_t>(kInlineRawMessageLimit, 9));

  // A successful fetch removes the entry, so asking for id 1 again finds nothing.
  EXPECT_EQ(body_of(*fetch("1")), R"("data not found")");
  EXPECT_EQ(body_of(*fetch("abc")), R"("missing or malformed header Palvix-Channel-Data-Id")");
  EXPECT_EQ(body_of(*fetch(std::nullopt)),
            R"("missing or malformed header Palvix-Channel-Data-Id")");
  EXPECT_EQ(harness.bridge.channel_data().size(), 0u);
}

TEST_F(ChannelTest, FetchWorksThroughTheMessageTransportToo) {
  // The temporary channel is destroyed at the end of this statement, yet its queued message can
  // still be fetched afterwards.
  harness.bridge.open_channel(3).send_json_text(json_text_of_size(kInlineJsonMessageLimit));
  // Drops the fetch notice and the end marker, so the count below covers the answer alone.
  harness.scripts.scripts.clear();
  harness.bridge.handle_ipc_message(
      R"({"cmd":"plugin:channel|fetch","callback":1,"error":2,"payload":{},)"
      R"("options":{"headers":{"Palvix-Channel-Data-Id":"1"}},"invokeKey":"abcdefghij0123456789"})",
      kAppOrigin);
  // On this transport the answer comes back as a script calling the success callback, 1, rather
  // than as a WebResponse.
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_EQ(scripts()[0], "window.__PALVIX_INTERNALS__.runCallback(1, " +
                              json_text_of_size(kInlineJsonMessageLimit) + ")");
}

// Copies share one message counter and one end marker. Three sends over two copies use indexes 0
// to 2, so the marker takes index 3, and it goes out once although two objects are destroyed.
TEST_F(ChannelTest, DroppingTheLastCopySendsTheEndMarker) {
  {
    Channel channel = harness.bridge.open_channel(9);
    Channel copy = channel;
    channel.send(nullptr);
    copy.send(nullptr);
    copy.send(nullptr);
  }
  ASSERT_EQ(scripts().size(), 4u);
  EXPECT_EQ(scripts()[3], R"(window.__PALVIX_INTERNALS__.runCallback(9, {"end":true,"index":3}))");

  { Channel unused = harness.bridge.open_channel(10); }
  // A channel that never sent anything still announces its end, at index 0.
  EXPECT_EQ(scripts().back(),
            R"(window.__PALVIX_INTERNALS__.runCallback(10, {"end":true,"index":0}))");
}

TEST_F(ChannelTest, MessagesFromWorkerThreadsRunOnTheMainThread) {
  // The closure owns the channel, so the end marker follows when the thread's callable is
  // destroyed. That makes three scripts for two sends.
  std::thread worker([channel = harness.bridge.open_channel(4)]() mutable {
    channel.send(nlohmann::ordered_json("first"));
    channel.send(nlohmann::ordered_json("second"));
  });
  worker.join();
  // Sends from the worker were posted, not evaluated, so nothing shows until the test runs the
  // queue.
  EXPECT_TRUE(scripts().empty());
  harness.main.run_posted();
  ASSERT_EQ(scripts().size(), 3u);
  EXPECT_EQ(scripts()[1],
            R"(window.__PALVIX_INTERNALS__.runCallback(4, {"index":1,"message":"second"}))");
  EXPECT_EQ(scripts()[2], R"(window.__PALVIX_INTERNALS__.runCallback(4, {"end":true,"index":2}))");
}

// Takes a channel argument and sends one message on it.
class ChannelUser : public Plugin {
 public:
  std::string name() const override { return "updater"; }
  bool handle(std::string_view command, Invocation& invocation) override {
    if (command != "download") return false;
    auto channel = invocation.channel("onEvent");
    if (!channel) {
      invocation.reject(channel.error().message);
      // The command belongs to this plugin even when its argument is bad, so it reports the
      // command as handled after rejecting it.
      return true;
    }
    channel->send(nlohmann::ordered_json{{"event", "Finished"}});
    invocation.resolve(nullptr);
    return true;
  }
};

TEST_F(ChannelTest, CommandsDecodeChannelArguments) {
  harness.bridge.add_plugin(std::make_unique<ChannelUser>());
  auto ok = harness.post("plugin:updater|download", R"({"onEvent":"__CHANNEL__:55"})");
  EXPECT_EQ(body_of(*ok), "null");
  ASSERT_EQ(scripts().size(), 2u);
  EXPECT_EQ(
      scripts()[0],
      R"(window.__PALVIX_INTERNALS__.runCallback(55, {"index":0,"message":{"event":"Finished"}}))");
  // The channel is a local of `handle`, so returning from the command closes it right after its
  // single message.
  EXPECT_EQ(scripts()[1], R"(window.__PALVIX_INTERNALS__.runCallback(55, {"end":true,"index":1}))");

  // A bare id without the `__CHANNEL__:` prefix is refused, and the error quotes the value
  // received.
  auto bad = harness.post("plugin:updater|download", R"({"onEvent":"55"})");
  EXPECT_EQ(body_of(*bad),
            "\"invalid args `onEvent` for command `download`: invalid channel value `55`, "
            "expected a string in the `__CHANNEL__:ID` format\"");
}

}  // namespace
}  // namespace palvix::bridge::testing

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/bridge/bridge_harness.h"

namespace palvix::bridge::testing {
namespace {

// A dialog's nested event loop delivers new requests while the command that opened it is still
// running; they must wait and then run in arrival order.
TEST(SerialExecutionTest, RequestsArrivingDuringADialogRunAfterIt) {
  BridgeHarness harness;
  std::vector<std::string> order;
  std::size_t answered_while_open = 0;
  harness.dialogs.while_open = [&] {
    harness.dialogs.while_open = nullptr;  // the queued requests must not reopen it
    for (const char* name : {"first", "second"}) {
      harness.bridge.handle_ipc_scheme(
          make_post("greet", std::string(R"({"name":")") + name + R"("})"),
          [&, name](WebResponse) { order.push_back(name); });
    }
    harness.bridge.handle_ipc_message(
        R"({"cmd":"greet","callback":1,"error":2,"payload":{"name":"third"},)"
        R"("invokeKey":"abcdefghij0123456789"})",
        kAppOrigin);
    answered_while_open = order.size() + harness.scripts.scripts.size();
  };

  harness.bridge.handle_ipc_scheme(make_post("select_pdf_folder", "{}"), [&](WebResponse response) {
    order.push_back("dialog:" + body_of(response));
  });

  EXPECT_EQ(answered_while_open, 0u);
  EXPECT_EQ(order, (std::vector<std::string>{"dialog:null", "first", "second"}));
  ASSERT_EQ(harness.scripts.scripts.size(), 1u);
  EXPECT_NE(harness.scripts.scripts[0].find("Hello, third!"), std::string::npos);
  EXPECT_EQ(harness.dialogs.opened, 1);
}

TEST(SerialExecutionTest, QueuedRequestThatOpensADialogStillQueuesLaterOnes) {
  BridgeHarness harness;
  std::vector<std::string> order;
  int depth = 0;
  harness.dialogs.while_open = [&] {
    ++depth;
    if (depth == 1) {
      harness.bridge.handle_ipc_scheme(
          make_post("save_pdf_file", R"({"bytes":[1]})"),
          [&](WebResponse r) { order.push_back("save:" + body_of(r)); });
    } else {
      harness.bridge.handle_ipc_scheme(make_post("greet", R"({"name":"x"})"),
                                       [&](WebResponse) { order.push_back("greet"); });
    }
  };
  harness.bridge.handle_ipc_scheme(make_post("select_pdf_folder", "{}"),
                                   [&](WebResponse r) { order.push_back("pick:" + body_of(r)); });
  EXPECT_EQ(order, (std::vector<std::string>{"pick:null", "save:false", "greet"}));
}

// A command's file work runs on a worker, so the main thread is free, but the next request still
// waits until that command has answered.
TEST(SerialExecutionTest, FileWorkOffTheMainThreadKeepsArrivalOrder) {
  BridgeHarness harness;
  std::vector<std::string> order;
  harness.bridge.handle_ipc_scheme(make_post("read_pdf_folder", R"({"path":"/nonexistent"})"),
                                   [&](WebResponse) { order.push_back("list"); });
  harness.bridge.handle_ipc_scheme(make_post("greet", R"({"name":"x"})"),
                                   [&](WebResponse) { order.push_back("greet"); });
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(harness.bridge.command_running());

  harness.settle();
  EXPECT_EQ(order, (std::vector<std::string>{"list", "greet"}));
}

}  // namespace
}  // namespace palvix::bridge::testing

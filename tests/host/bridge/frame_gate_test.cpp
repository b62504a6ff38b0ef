/*
 * Checks that a request passes the gate when its Origin equals the main frame's origin exactly,
 * and that others get a refusal in the bridge's error format.
 */
#include "host/bridge/frame_gate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/host/bridge/bridge_harness.h"

namespace palvix::bridge {
namespace {

using testing::body_of;
using testing::header_of;

TEST(FrameGate, LetsOnlyTheMainFramesOriginThrough) {
  struct Case {
    std::optional<std::string> origin;
    bool passes;
  };
  const Case cases[] = {
      {"palvix://localhost", true},
      {"null", false},                    // a sandboxed frame
      {"palvix-preview://frame", false},  // the preview frame's page and what it shows
      {"palvix://localhostile", false},
      {"PALVIX://LOCALHOST", false},
      {std::nullopt, false},
  };
  for (const Case& c : cases) {
    WebRequest request = testing::make_post("greet", R"({"name":"x"})");
    // `make_post` has already set an Origin, so it is removed first; otherwise a case would carry
    // two, and the case without one could not be tested.
    std::erase_if(request.headers, [](const HttpHeader& h) { return h.name == "Origin"; });
    if (c.origin) request.headers.push_back({"Origin", *c.origin});
    const auto refusal = refuse_other_frames(request, "palvix://localhost");
    EXPECT_EQ(!refusal.has_value(), c.passes) << c.origin.value_or("(none)");
    if (!refusal) continue;
    EXPECT_EQ(header_of(*refusal, "Palvix-Response"), "error");
    // The wildcard lets a page of another origin read the error text.
    EXPECT_EQ(header_of(*refusal, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(body_of(*refusal),
              R"("bridge requests are accepted only from the window's main frame")");
  }
}

}  // namespace
}  // namespace palvix::bridge

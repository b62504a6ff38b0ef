/*
 * Checks the bridge's two ways in: requests on the custom scheme, which get an HTTP-style
 * response, and posted JSON messages, which get a script that runs a page callback. The scheme
 * tests mostly take a valid request, alter one part and read the status, headers and body that
 * come back; the message tests send text and read the scripts the harness recorded. A message with
 * a wrong key or without callback ids gets no script at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/bridge/bridge_harness.h"

namespace palvix::bridge::testing {
namespace {

// Without the expose header, CORS would let a page on another origin read the body but hide
// Palvix-Response, so its script could not tell a result from an error.
void expect_cors(const WebResponse& response) {
  EXPECT_EQ(header_of(response, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header_of(response, "Access-Control-Expose-Headers"), "Palvix-Response");
}

WebRequest without_header(WebRequest request, std::string_view name) {
  std::erase_if(request.headers, [&](const HttpHeader& header) { return header.name == name; });
  return request;
}

// Removing first keeps one header of this name; appending alone would leave the old value beside
// the new one. The match is exact, including case.
WebRequest with_header(WebRequest request, std::string name, std::string value) {
  request = without_header(std::move(request), name);
  request.headers.push_back({std::move(name), std::move(value)});
  return request;
}

TEST(SchemeTransportTest, OnlyPostAndOptionsAreServed) {
  BridgeHarness harness;
  // Lower-case "post" is in the list because HTTP method names are case-sensitive.
  for (const char* method : {"GET", "PUT", "DELETE", "post"}) {
    WebRequest request = make_post("greet", R"({"name":"x"})");
    request.method = method;
    auto answer = harness.send(request);
    ASSERT_TRUE(answer) << method;
    EXPECT_EQ(answer->status, 405) << method;
    EXPECT_EQ(body_of(*answer), "only POST and OPTIONS are allowed");
    EXPECT_EQ(header_of(*answer, "Content-Type"), "text/plain");
    expect_cors(*answer);
  }

  // Browsers send this preflight before a cross-origin POST with custom headers, so it must
  // succeed without a payload.
  WebRequest preflight = make_post("greet", "");
  preflight.method = "OPTIONS";
  auto answer = harness.send(preflight);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(header_of(*answer, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header_of(*answer, "Access-Control-Allow-Methods"), "POST, OPTIONS");
  EXPECT_EQ(header_of(*answer, "Access-Control-Allow-Headers"), "*");
}

TEST(SchemeTransportTest, BadHeadersAreAnsweredWithTheirName) {
  BridgeHarness harness;
  // The rows start from this valid request and spoil one thing, so the error can only be about
  // that. In the last two the mixed type itself is accepted, and the absent or wrong length is
  // what gets named.
  WebRequest good = make_post("greet", R"({"name":"x"})");
  // Several values sit just outside a limit: 4294967296 is 2^32, one more than 32 unsigned bits
  // hold; one key has 21 characters, another has 20 but ends in a comma; a JSON length of 999
  // exceeds the 12-byte body.
  struct Case {
    WebRequest request;
    // Text the error must contain: a header's name, or the refused value itself for an unsupported
    // content type.
    std::string named;
  } cases[] = {
      {without_header(good, "Palvix-Callback"), "Palvix-Callback"},
      {with_header(good, "Palvix-Callback", "abc"), "Palvix-Callback"},
      {with_header(good, "Palvix-Callback", "-1"), "Palvix-Callback"},
      {with_header(good, "Palvix-Callback", "4294967296"), "Palvix-Callback"},
      {without_header(good, "Palvix-Error"), "Palvix-Error"},
      {with_header(good, "Palvix-Error", ""), "Palvix-Error"},
      {without_header(good, "Palvix-Invoke-Key"), "Palvix-Invoke-Key"},
      {with_header(good, "Palvix-Invoke-Key", "short"), "Palvix-Invoke-Key"},
      {with_header(good, "Palvix-Invoke-Key", "abcdefghij0123456789x"), "Palvix-Invoke-Key"},
      {with_header(good, "Palvix-Invoke-Key", "abcdefghij012345678,"), "Palvix-Invoke-Key"},
      {without_header(good, "Origin"), "Origin"},
      {with_header(good, "Origin", "not an origin"), "Origin"},
      {with_header(good, "Origin", "palvix://localhost/path"), "Origin"},
      {without_header(good, "Content-Type"), "Content-Type"},
      {with_header(good, "Content-Type", "text/html"), "text/html"},
      {with_header(good, "Content-Type", "application/vnd.palvix.mixed"), "Palvix-Json-Length"},
      {with_header(with_header(good, "Content-Type", "application/vnd.palvix.mixed"),
                   "Palvix-Json-Length", "999"),
       "Palvix-Json-Length"},
  };
  for (Case& c : cases) {
    auto answer = harness.send(c.request);
    ASSERT_TRUE(answer) << c.named;
    // A bad header still yields 200, unlike the 405 for a bad method; the outcome is in
    // Palvix-Response.
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(header_of(*answer, "Palvix-Response"), "error") << c.named;
    EXPECT_EQ(header_of(*answer, "Content-Type"), "application/json");
    std::string body = body_of(*answer);
    EXPECT_TRUE(body.starts_with("\"")) << body;
    EXPECT_NE(body.find(c.named), std::string::npos) << body;
    EXPECT_EQ(body.find(kTestKey), std::string::npos) << body;
    expect_cors(*answer);
  }
}

TEST(SchemeTransportTest, AcceptsHeadersInAnyCaseAndContentTypeParameters) {
  BridgeHarness harness;
  WebRequest request = make_post("greet", R"({"name":"x"})");
  for (HttpHeader& header : request.headers) {
    for (char& c : header.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The name must be lower case here, since with_header matches exactly; "Content-Type" would add
  // a second header next to the lowered one.
  request = with_header(request, "content-type", "Application/JSON; charset=utf-8");
  auto answer = harness.send(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(header_of(*answer, "Palvix-Response"), "ok") << body_of(*answer);
}

TEST(SchemeTransportTest, AnswersCarryTheirKindAndCors) {
  BridgeHarness harness;
  auto ok = harness.post("greet", R"({"name":"x"})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(header_of(*ok, "Palvix-Response"), "ok");
  EXPECT_EQ(header_of(*ok, "Content-Type"), "application/json");
  expect_cors(*ok);

  auto refused = harness.post("nothing", "{}");
  ASSERT_TRUE(refused);
  EXPECT_EQ(header_of(*refused, "Palvix-Response"), "error");
  EXPECT_EQ(body_of(*refused), R"("Command nothing not found")");
  expect_cors(*refused);

  auto unparsable = harness.post("greet", "{\"name\":");
  ASSERT_TRUE(unparsable);
  EXPECT_EQ(header_of(*unparsable, "Palvix-Response"), "error");
  EXPECT_TRUE(body_of(*unparsable).starts_with("\"invalid JSON payload: ")) << body_of(*unparsable);
  expect_cors(*unparsable);
}

TEST(SchemeTransportTest, DecodesPercentEncodedCommandNames) {
  BridgeHarness harness;
  WebRequest request = make_post("x", "{}");
  // %3A and %7c decode to ":" and "|", one in upper-case and one in lower-case hex, giving
  // plugin:nope|x. The refusal quotes that decoded name.
  request.uri = "palvix-ipc://localhost/plugin%3Anope%7cx";
  auto answer = harness.send(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(body_of(*answer), R"("Command plugin:nope|x not allowed by ACL")");

  // "zz" is not hexadecimal, so the call fails on its name instead of being looked up literally.
  request.uri = "palvix-ipc://localhost/gr%zzeet";
  answer = harness.send(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(header_of(*answer, "Palvix-Response"), "error");
  EXPECT_NE(body_of(*answer).find("command name"), std::string::npos);
}

// A raw body is not an object with a `bytes` key, so the argument lookup fails, and it does so
// before a save dialog opens.
TEST(SchemeTransportTest, RawBodyIsABytesPayload) {
  BridgeHarness harness;
  PostOptions options;
  options.content_type = "application/octet-stream";
  auto answer = harness.post("save_pdf_file", std::string("\x01\x02", 2), options);
  ASSERT_TRUE(answer);
  EXPECT_EQ(body_of(*answer),
            R"("invalid args `bytes` for command `save_pdf_file`: command save_pdf_file expected )"
            R"(a value for key bytes but the IPC call used a bytes payload")");
  EXPECT_EQ(harness.dialogs.opened, 0);
}

// Messages have no response to return, so answers show up in harness.scripts, in the order they
// were given.
class MessageTransportTest : public ::testing::Test {
 protected:
  void send(const std::string& message, std::string_view origin = kAppOrigin) {
    harness.bridge.handle_ipc_message(message, origin);
  }
  // Pastes the parts in unescaped: the payload must already be JSON text, and command and key must
  // hold no quotes or backslashes. The ids 101 and 202 differ so that a script shows whether the
  // success or the error callback was picked.
  static std::string message(std::string_view command, std::string_view payload,
                             std::string_view key = kTestKey) {
    return std::string(R"({"cmd":")") + std::string(command) +
           R"(","callback":101,"error":202,"payload":)" + std::string(payload) +
           R"(,"options":null,"invokeKey":")" + std::string(key) + R"("})";
  }
  BridgeHarness harness;
};

TEST_F(MessageTransportTest, AnswersThroughTheNamedCallback) {
  send(message("greet", R"({"name":"Ada"})"));
  send(message("nothing", "{}"));
  send(message("greet", "{}"), kRemoteOrigin);
  ASSERT_EQ(harness.scripts.scripts.size(), 3u);
  EXPECT_TRUE(harness.scripts.scripts[0].starts_with(
      R"(window.__PALVIX_INTERNALS__.runCallback(101, "Hello, Ada!)"))
      << harness.scripts.scripts[0];
  EXPECT_EQ(harness.scripts.scripts[1],
            R"(window.__PALVIX_INTERNALS__.runCallback(202, "Command nothing not found"))");
  EXPECT_EQ(harness.scripts.scripts[2],
            R"(window.__PALVIX_INTERNALS__.runCallback(202, "Command greet not allowed by ACL"))");
  EXPECT_TRUE(harness.answers.empty());
}

TEST_F(MessageTransportTest, ByteArraysArriveAsNumbers) {
  harness.dialogs.save_path = std::nullopt;  // cancelled
  send(message("save_pdf_file", R"({"bytes":[1,2,3]})"));
  // 256 is one past the largest byte value, 255, so the whole call fails through the error
  // callback and opens no second dialog.
  send(message("save_pdf_file", R"({"bytes":[1,256]})"));
  ASSERT_EQ(harness.scripts.scripts.size(), 2u);
  EXPECT_EQ(harness.scripts.scripts[0], "window.__PALVIX_INTERNALS__.runCallback(101, false)");
  EXPECT_EQ(harness.scripts.scripts[1],
            "window.__PALVIX_INTERNALS__.runCallback(202, \"invalid args `bytes` for command "
            "`save_pdf_file`: invalid value: integer `256`, expected u8\")");
  EXPECT_EQ(harness.dialogs.opened, 1);
}

TEST_F(MessageTransportTest, WrongKeyOrMissingIdsGetNoAnswer) {
  ::testing::internal::CaptureStderr();
  send(message("greet", R"({"name":"x"})", kOtherKey));
  std::string diagnostic = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostic.find(kTestKey), std::string::npos);
  EXPECT_NE(diagnostic.find("invoke key mismatch"), std::string::npos);

  // No callback ids, so there is nowhere to send an answer, even though a key is given.
  send(R"({"cmd":"greet","payload":{"name":"x"},"invokeKey":"abcdefghij0123456789"})");
  send("not json");
  EXPECT_TRUE(harness.scripts.scripts.empty());

  // With the ids present, a missing field is reported through error callback 2. A missing key is
  // answered this way, while the wrong key above is not.
  send(R"({"callback":1,"error":2,"payload":{},"invokeKey":"abcdefghij0123456789"})");
  send(R"({"cmd":"greet","callback":1,"error":2,"payload":{}})");
  ASSERT_EQ(harness.scripts.scripts.size(), 2u);
  EXPECT_EQ(harness.scripts.scripts[0],
            R"(window.__PALVIX_INTERNALS__.runCallback(2, "missing or malformed field cmd"))");
  EXPECT_EQ(
      harness.scripts.scripts[1],
      R"(window.__PALVIX_INTERNALS__.runCallback(2, "missing or malformed field invokeKey"))");
}

}  // namespace
}  // namespace palvix::bridge::testing

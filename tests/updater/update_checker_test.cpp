/*
 * Drives check_for_update against a FakeHttpClient, so no network is used and the requests sent
 * can be inspected. The helpers build a standard environment, a manifest text and a one-call
 * check; a test that needs special settings or wants to see the requests sets up its own client. A
 * result has three outcomes: an error, success without an update, and success with an Update. The
 * tests cover version and platform choice, request headers and limits, early refusal of bad
 * options, and the reply built from an Update. The last one checks how the bundle location follows
 * from the executable's path.
 */
#include "updater/update_checker.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/updater/fake_http_client.h"
#include "updater/bundle_location.h"
#include "updater/update_data.h"

namespace palvix::updater {
namespace {

using testing::FakeHttpClient;
using testing::json_response;
using testing::status_response;

constexpr const char* kEndpoint = "https://u.example/palvix/latest.json";

// A macOS arm64 installation with one endpoint. Tests change single fields of the returned value
// instead of building their own.
CheckEnvironment environment(const char* current = "0.1.0") {
  CheckEnvironment env;
  env.settings.endpoints = {kEndpoint};
  env.settings.pubkey = "key";
  env.current_version = SemVer::parse(current).value();
  env.platform = Platform{"darwin", "aarch64", "app"};
  // The path is supplied through a function, so the checks see an installed bundle instead of the
  // test program's own location.
  env.executable_path = [] {
    return Result<std::filesystem::path>(
        std::filesystem::path("/Applications/Palvix.app/Contents/MacOS/palvix"));
  };
  return env;
}

// platforms_json is pasted in unquoted, so it must be a complete JSON value.
std::string manifest(const char* version, const char* platforms_json) {
  return std::string(R"({"version":")") + version + R"(","platforms":)" + platforms_json + "}";
}

// The key lacks the "-app" ending, so it is found through the second of the two fallback names.
constexpr const char* kThisMachine =
    R"({"darwin-aarch64":{"url":"https://d.example/p.tar.gz","signature":"sig"}})";

// Serves the body at the one standard endpoint. The client lives only for this call, so tests that
// look at the requests cannot use this helper.
Result<std::optional<Update>> check(const std::string& body, const CheckOptions& options = {},
                                    const char* current = "0.1.0") {
  FakeHttpClient http;
  http.responses[kEndpoint] = json_response(body);
  return check_for_update(environment(current), options, http);
}

TEST(UpdateCheckerTest, VersionDecision) {
  struct Case {
    const char* current;
    const char* offered;
    bool allow_downgrades;
    bool expect_offer;
  };
  // Without downgrades the offer must be greater than the running version; with them it must
  // merely differ, so 0.1.0 is still not offered to 0.1.0. Build metadata counts in both
  // directions: 0.1.0+1 is newer than 0.1.0, and going from +2 back to +1 is a downgrade.
  const std::vector<Case> cases = {
      {"0.1.0", "v0.2.0", false, true},
      {"0.1.0", "vv0.2.0", false, true},
      {"0.1.0", "0.1.0", false, false},
      {"0.1.0", "0.1.0", true, false},
      {"0.1.0", "0.0.9", false, false},
      {"0.1.0", "0.0.9", true, true},
      {"0.1.0", "0.1.0+1", false, true},
      {"0.1.0+2", "0.1.0+1", true, true},
      {"0.2.0-beta.1", "0.2.0-beta.2", false, true},
      {"0.2.0", "0.2.0-beta.2", false, false},
  };
  for (const auto& c : cases) {
    CheckOptions options;
    options.allow_downgrades = c.allow_downgrades;
    auto result = check(manifest(c.offered, kThisMachine), options, c.current);
    ASSERT_TRUE(result.ok()) << c.offered << ": " << result.error().message;
    // Finding nothing to offer is a success with an empty optional, not an error.
    EXPECT_EQ(result->has_value(), c.expect_offer) << c.current << " -> " << c.offered;
  }
}

TEST(UpdateCheckerTest, ChoosesThePlatformEntry) {
  struct Case {
    const char* platforms;
    std::optional<std::string> target;
    const char* expect;  // url, or the error message
  };
  // Without a target the more specific darwin-aarch64-app is tried before darwin-aarch64. An
  // explicit target is looked up under exactly that name with no fallback: it can select another
  // machine's entry, and an unknown one such as beta fails even though this machine's entry is
  // present.
  const std::vector<Case> cases = {
      {R"({"darwin-aarch64-app":{"url":"https://d.example/app","signature":"a"},
           "darwin-aarch64":{"url":"https://d.example/plain","signature":"b"}})",
       std::nullopt, "https://d.example/app"},
      {R"({"darwin-aarch64":{"url":"https://d.example/plain","signature":"b"}})", std::nullopt,
       "https://d.example/plain"},
      {R"({"darwin-x86_64":{"url":"https://d.example/x","signature":"c"}})", std::nullopt,
       "None of the fallback platforms `[\"darwin-aarch64-app\", \"darwin-aarch64\"]` were "
       "found in the response `platforms` object"},
      {R"({"darwin-x86_64":{"url":"https://d.example/x","signature":"c"}})",
       std::string("darwin-x86_64"), "https://d.example/x"},
      {R"({"darwin-aarch64":{"url":"https://d.example/plain","signature":"b"}})",
       std::string("beta"), "the platform `beta` was not found in the response `platforms` object"},
  };
  for (const auto& c : cases) {
    CheckOptions options;
    options.target = c.target;
    auto result = check(manifest("0.2.0", c.platforms), options);
    // The table does not mark which cases should fail; a wrong outcome shows up because a url
    // never equals an error message.
    if (result.ok()) {
      ASSERT_TRUE(result->has_value());
      EXPECT_EQ((*result)->download_url, c.expect);
    } else {
      EXPECT_EQ(result.error().message, c.expect);
    }
  }
}

// Version 0.0.1 is older than the running 0.1.0, so a version check alone would end in "no
// update". The error shows that the platform is looked up regardless of that decision.
TEST(UpdateCheckerTest, MissingPlatformFailsEvenWhenNotNewer) {
  auto result = check(manifest("0.0.1", R"({"darwin-x86_64":{"url":"https://d.example/x",
      "signature":"c"}})"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message.rfind("None of the fallback platforms", 0), 0u);
}

// With url and signature at the top level there is no platform map to search, so a target that
// would fail there is accepted and merely recorded in the update.
TEST(UpdateCheckerTest, SinglePlatformFormAppliesToEveryTarget) {
  CheckOptions options;
  options.target = "anything";
  auto result =
      check(R"({"version":"0.2.0","url":"https://d.example/one","signature":"s"})", options);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->download_url, "https://d.example/one");
  EXPECT_EQ((*result)->signature, "s");
  EXPECT_EQ((*result)->target, "anything");
}

TEST(UpdateCheckerTest, FillsTheEndpointTemplateAndSendsHeaders) {
  CheckEnvironment env = environment("1.2.3+build.5");
  // The target placeholder becomes the system name alone, here darwin, and the architecture has
  // its own placeholder.
  env.settings.endpoints = {"https://u.example/{{target}}/{{arch}}/{{current_version}}"};
  FakeHttpClient http;
  // The plus sign of 1.2.3+build.5 must be percent-encoded as %2B when it goes into the url.
  // Status 204 means that there is no update, so the empty body is not treated as bad JSON.
  http.responses["https://u.example/darwin/aarch64/1.2.3%2Bbuild.5"] = status_response(204, "");
  CheckOptions options;
  // The first two names differ only in case and therefore count as the same header.
  options.headers = {{"X-Token", "a"}, {"x-token", "b"}, {"X-Other", "c"}};
  options.timeout = std::chrono::milliseconds(1500);
  options.proxy = "http://proxy.example:3128";

  auto result = check_for_update(env, options, http);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_FALSE(result->has_value());
  ASSERT_EQ(http.requests.size(), 1u);
  const HttpRequest& sent = http.requests[0];
  // A later pair replaces an earlier one of the same name; Accept is added for the check.
  const std::vector<HeaderList::Entry> expected = {
      {"x-token", "b"}, {"X-Other", "c"}, {"Accept", "application/json"}};
  EXPECT_EQ(sent.headers.entries(), expected);
  EXPECT_EQ(sent.timeout, std::chrono::milliseconds(1500));
  // The proxy is sent in its parsed form, which adds the slash of the empty path.
  EXPECT_EQ(sent.proxy, "http://proxy.example:3128/");
}

TEST(UpdateCheckerTest, FeedSizeAndTimeLimits) {
  CheckEnvironment env = environment();
  env.settings.endpoints.push_back("https://second.example/latest.json");
  // The limit is small enough for the cases to cross it with little data, yet the normal manifest
  // must fit, which the assertion below makes sure of.
  env.settings.limits.max_manifest_bytes = 128;
  const std::string fits = manifest("0.2.0", kThisMachine);
  ASSERT_LE(fits.size(), 128u);

  struct Case {
    const char* name;
    testing::FakeResponse response;
    bool refused;
  };
  // The body is two bytes long; the Content-Length of 129, one above the limit, is enough for
  // refusal.
  testing::FakeResponse announced = json_response("{}");
  announced.headers = {{"Content-Length", "129"}};
  testing::FakeResponse endless = json_response(std::string(40, ' '));
  // No oversized length is set here, so the limit has to be applied while data arrives: three
  // chunks of 40 bytes make 120, the fourth makes 160 and passes 128.
  endless.chunks.resize(1000, std::string(40, ' '));
  const std::vector<Case> cases = {
      {"fits", json_response(fits), false},
      {"announced too large", announced, true},
      {"grows too large", endless, true},
  };
  for (const auto& c : cases) {
    FakeHttpClient http;
    http.responses[kEndpoint] = c.response;
    // The second endpoint would answer with a valid manifest. The count of one request below
    // therefore proves that an oversized feed ends the check instead of moving on to the next
    // endpoint.
    http.responses["https://second.example/latest.json"] = json_response(fits);
    auto result = check_for_update(env, CheckOptions{}, http);
    if (!c.refused) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
      continue;
    }
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message, "The update feed is larger than 128 bytes.") << c.name;
    EXPECT_EQ(http.requests.size(), 1u) << c.name;  // like a body that is not JSON
  }

  // Every check has a connect and a stall limit, and a time limit unless the page sets its own.
  FakeHttpClient http;
  // The same client serves both checks, so requests[0] belongs to the one with default options and
  // requests[1] to the one with its own timeout.
  http.responses[kEndpoint] = json_response(fits);
  ASSERT_TRUE(check_for_update(env, CheckOptions{}, http).ok());
  CheckOptions options;
  options.timeout = std::chrono::milliseconds(5);
  ASSERT_TRUE(check_for_update(env, options, http).ok());
  // Comparing with a default-constructed TransferLimits keeps the test valid when the default
  // values change.
  const TransferLimits defaults;
  EXPECT_EQ(http.requests[0].timeout, defaults.check_timeout);
  // The caller's 5 ms replace just the overall time limit; the loop below shows that the connect
  // and stall limits remain.
  EXPECT_EQ(http.requests[1].timeout, std::chrono::milliseconds(5));
  for (const HttpRequest& sent : http.requests) {
    EXPECT_EQ(sent.connect_timeout, defaults.connect_timeout);
    ASSERT_TRUE(sent.stall_limit);
    EXPECT_EQ(sent.stall_limit->bytes_per_second, defaults.stall_bytes_per_second);
    EXPECT_EQ(sent.stall_limit->time, defaults.stall_time);
    EXPECT_TRUE(sent.https_only);
  }
}

TEST(UpdateCheckerTest, KeepsAnAcceptHeaderOfTheCaller) {
  FakeHttpClient http;
  http.responses[kEndpoint] = status_response(204, "No Content");
  CheckOptions options;
  // Written in lower case to show that the caller's header is recognised whatever its case;
  // otherwise a second Accept would be added.
  options.headers = {{"accept", "text/plain"}};
  ASSERT_TRUE(check_for_update(environment(), options, http).ok());
  const std::vector<HeaderList::Entry> expected = {{"accept", "text/plain"}};
  EXPECT_EQ(http.requests.at(0).headers.entries(), expected);
}

TEST(UpdateCheckerTest, FailsBeforeAskingOnBadOptionsOrSettings) {
  struct Case {
    CheckOptions options;
    std::vector<std::string> endpoints;
    std::string message;  // empty: any library text
  };
  CheckOptions bad_name;
  bad_name.headers = {{"Bad Name", "x"}};
  CheckOptions bad_value;
  // A line break inside a value would start a new header line in the request, so the value must be
  // refused as a whole.
  bad_value.headers = {{"X-Ok", "line\r\nInjected: 1"}};
  CheckOptions bad_proxy;
  bad_proxy.proxy = "not a url";
  const std::vector<Case> cases = {
      {bad_name, {kEndpoint}, "invalid HTTP header name"},
      {bad_value, {kEndpoint}, "failed to parse header value"},
      {bad_proxy, {kEndpoint}, ""},
      {CheckOptions{}, {}, "Updater does not have any endpoints set."},
  };
  // Each case has one fault in an otherwise usable setup. The empty request list at the end shows
  // that options and settings are checked before the first request goes out.
  for (const auto& c : cases) {
    CheckEnvironment env = environment();
    env.settings.endpoints = c.endpoints;
    FakeHttpClient http;
    auto result = check_for_update(env, c.options, http);
    ASSERT_FALSE(result.ok());
    if (!c.message.empty()) {
      EXPECT_EQ(result.error().message, c.message);
    }
    EXPECT_TRUE(http.requests.empty());
  }
}

TEST(UpdateCheckerTest, UpdateObjectAndReply) {
  CheckOptions options;
  options.headers = {{"X-Token", "t"}};
  // The version carries a v and the fraction a trailing zero, so the reply can show which fields
  // are normalised and which keep the feed's own text.
  auto result =
      check(R"({"version":"v0.2.0","notes":"Fixes","pub_date":"2025-03-01T12:00:00.50+01:00",
      "platforms":{"darwin-aarch64":{"url":"https://d.example/p.tar.gz","signature":"sig"}}})",
            options);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result->has_value());
  const Update& update = **result;
  EXPECT_EQ(update.bundle_location, "/Applications/Palvix.app");
  // With no target option the update records the system name, not the platform key that matched.
  EXPECT_EQ(update.target, "darwin");
  EXPECT_EQ(update.signature, "sig");
  // The Accept header of the check stays behind.
  EXPECT_FALSE(update.headers.contains("Accept"));
  EXPECT_TRUE(update.headers.contains("X-Token"));

  auto data = make_update_data(update);
  ASSERT_TRUE(data.ok());
  // Comparing the dumped text also fixes the order of the keys. version and date are normalised,
  // to 0.2.0 and .5, while rawJson repeats the feed as received, with v0.2.0 and .50. The rid is
  // the number passed in.
  EXPECT_EQ(update_data_json(7, *data).dump(),
            R"({"rid":7,"currentVersion":"0.1.0","version":"0.2.0",)"
            R"("date":"2025-03-01T12:00:00.5+01:00","body":"Fixes","rawJson":{"version":"v0.2.0",)"
            R"("notes":"Fixes","pub_date":"2025-03-01T12:00:00.50+01:00","platforms":)"
            R"({"darwin-aarch64":{"url":"https://d.example/p.tar.gz","signature":"sig"}}}})");

  // A feed without pub_date and notes gives null for date and body.
  auto plain = check(manifest("0.2.0", kThisMachine));
  auto plain_data = make_update_data(**plain);
  EXPECT_EQ(update_data_json(1, *plain_data)["date"], nullptr);
  EXPECT_EQ(update_data_json(1, *plain_data)["body"], nullptr);
}

TEST(UpdateCheckerTest, BundleLocationFromTheExecutablePath) {
  struct Case {
    const char* executable;
    const char* location;  // nullptr: the extract-path error
  };
  // Inside an .app bundle the location is the bundle folder, three levels above the executable;
  // elsewhere it is the executable's own folder, which for /palvix is the root. The last two paths
  // are relative and leave no folder to name: palvix has no parent, and nothing stands before
  // Contents.
  const std::vector<Case> cases = {
      {"/Applications/Palvix.app/Contents/MacOS/palvix", "/Applications/Palvix.app"},
      {"/opt/palvix/palvix", "/opt/palvix"},
      {"/palvix", "/"},
      {"palvix", nullptr},
      {"Contents/MacOS/palvix", nullptr},
  };
  for (const auto& c : cases) {
    auto location = bundle_location_for(c.executable);
    if (c.location) {
      ASSERT_TRUE(location.ok()) << c.executable;
      EXPECT_EQ(*location, c.location);
    } else {
      ASSERT_FALSE(location.ok()) << c.executable;
      EXPECT_EQ(location.error().message, "Failed to determine updater package extract path.");
    }
  }
}

}  // namespace
}  // namespace palvix::updater

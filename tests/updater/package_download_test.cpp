/*
 * Tests the package download without a network, using a fake client that returns prepared
 * responses by URL and records the requests it gets. The tests look at both ends: the request that
 * download_package builds from the update and its options, and the events, result and error it
 * derives from the response. Table-driven cases use a new client per case, so recorded requests do
 * not mix. The last test fixes the JSON form of the events.
 */
#include "updater/package_download.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/updater/fake_http_client.h"

namespace palvix::updater {
namespace {

using testing::FakeHttpClient;
using testing::FakeResponse;

constexpr const char* kUrl = "https://d.example/palvix.tar.gz";

// Gives the update a time limit of 5 ms, which stands out clearly from the 90000 ms that one test
// passes as an option.
Update update_with_headers(std::vector<std::pair<std::string, std::string>> headers) {
  Update update;
  update.download_url = kUrl;
  update.download_timeout = std::chrono::milliseconds(5);
  // EXPECT is used because the ASSERT macros need a function returning void.
  for (const auto& [name, value] : headers) EXPECT_TRUE(update.headers.set(name, value).ok());
  return update;
}

TEST(PackageDownloadTest, HeadersAndTimeLimitApplyToACopy) {
  FakeHttpClient http;
  http.responses[kUrl] = testing::json_response("bytes");
  const Update update = update_with_headers({{"Accept", "application/x-gzip"}, {"X-A", "1"}});
  DownloadOptions options;
  // Differs from "X-A" in case alone, to show that the option does not replace the update's own
  // entry.
  options.headers = {{"x-a", "2"}};
  options.timeout = std::chrono::milliseconds(90000);

  ASSERT_TRUE(download_package(update, options, http, nullptr).ok());
  const HttpRequest& sent = http.requests.at(0);
  // An Accept header already present wins over application/octet-stream; a known name is added
  // again rather than replaced.
  const std::vector<HeaderList::Entry> expected = {
      {"Accept", "application/x-gzip"}, {"X-A", "1"}, {"x-a", "2"}};
  EXPECT_EQ(sent.headers.entries(), expected);
  EXPECT_EQ(sent.timeout, std::chrono::milliseconds(90000));
  // Three headers were sent, yet the update still has its own two.
  EXPECT_EQ(update.headers.entries().size(), 2u);
}

TEST(PackageDownloadTest, EventsAndFailures) {
  // One response with the exact events and the error it should lead to; an empty event list means
  // that the callback is not called.
  struct Case {
    const char* name;
    FakeResponse response;
    std::vector<DownloadEvent> events;
    const char* error;  // nullptr on success
  };
  // With no chunk there is no start event either, just the finish: the start is reported together
  // with the first data.
  FakeResponse empty = testing::json_response("");
  empty.chunks.clear();
  FakeResponse with_length = testing::json_response("abc");
  // A leading plus is accepted, so "+3" is reported as length 3.
  with_length.headers = {{"content-length", "+3"}};
  FakeResponse bad_length = testing::json_response("abc");
  // A length that does not parse is treated as unknown; the download still succeeds.
  bad_length.headers = {{"Content-Length", "3 bytes"}};
  FakeResponse broken;
  // The failure happens before a response exists, and its message reaches the caller unchanged.
  broken.failure = HttpFailure{HttpFailureStage::kRequest, "error sending request"};
  const std::vector<Case> cases = {
      {"no chunks", empty, {DownloadEvent::finished()}, nullptr},
      {"length with plus",
       with_length,
       {DownloadEvent::started(3), DownloadEvent::progress(3), DownloadEvent::finished()},
       nullptr},
      {"unusable length",
       bad_length,
       {DownloadEvent::started(std::nullopt), DownloadEvent::progress(3),
        DownloadEvent::finished()},
       nullptr},
      {"server error",
       testing::status_response(500, "Internal Server Error"),
       {},
       "`Download request failed with status: 500 Internal Server Error`"},
      {"transport", broken, {}, "error sending request"},
  };
  for (const auto& c : cases) {
    FakeHttpClient http;
    http.responses[kUrl] = c.response;
    std::vector<DownloadEvent> events;
    auto package = download_package(update_with_headers({}), DownloadOptions{}, http,
                                    [&](const DownloadEvent& e) { events.push_back(e); });
    // Compared before the result, so that the events are checked for failing cases too.
    EXPECT_EQ(events, c.events) << c.name;
    if (c.error) {
      ASSERT_FALSE(package.ok()) << c.name;
      EXPECT_EQ(package.error().message, c.error);
    } else {
      EXPECT_TRUE(package.ok()) << c.name;
    }
  }
}

TEST(PackageDownloadTest, PackageSizeLimit) {
  struct Case {
    const char* name;
    FakeResponse response;
    std::vector<DownloadEvent> events;
    bool refused;
  };
  FakeResponse announced = testing::json_response("abc");
  // The header says 5, above the limit of 4 set below, although the body has just 3 bytes.
  announced.headers = {{"Content-Length", "5"}};
  FakeResponse grows;
  // The running total is 2 and then 2 + 3 = 5, over the limit of 4. The second chunk is refused
  // before its progress event, so one progress event remains.
  grows.chunks = {"ab", "cde", "fgh"};
  FakeResponse fits;
  // 2 + 2 = 4 equals the limit, which is still allowed.
  fits.chunks = {"ab", "cd"};
  const std::vector<Case> cases = {
      // Refused from the header alone: nothing is read and no event sent.
      {"announced too large", announced, {}, true},
      {"grows too large",
       grows,
       {DownloadEvent::started(std::nullopt), DownloadEvent::progress(2)},
       true},
      {"exactly the limit",
       fits,
       {DownloadEvent::started(std::nullopt), DownloadEvent::progress(2),
        DownloadEvent::progress(2), DownloadEvent::finished()},
       false},
  };
  for (const auto& c : cases) {
    FakeHttpClient http;
    http.responses[kUrl] = c.response;
    Update update = update_with_headers({});
    update.settings.limits.max_package_bytes = 4;
    std::vector<DownloadEvent> events;
    auto package = download_package(update, DownloadOptions{}, http,
                                    [&](const DownloadEvent& e) { events.push_back(e); });
    EXPECT_EQ(events, c.events) << c.name;
    // ASSERT guards the error() call below, which is meant for a failed result.
    ASSERT_EQ(package.ok(), !c.refused) << c.name;
    if (c.refused) {
      EXPECT_EQ(package.error().message, "The update package is larger than 4 bytes.");
    }
  }
}

TEST(PackageDownloadTest, HttpsUnlessPlainTransportIsAllowed) {
  FakeHttpClient http;
  http.responses["http://d.example/palvix.tar.gz"] = testing::json_response("bytes");
  Update update = update_with_headers({});
  update.download_url = "http://d.example/palvix.tar.gz";
  auto refused = download_package(update, DownloadOptions{}, http, nullptr);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "The update package URL must use a secure protocol like `https`.");
  // The URL is rejected before the client is called.
  EXPECT_TRUE(http.requests.empty());

  update.settings.dangerous_insecure_transport_protocol = true;
  ASSERT_TRUE(download_package(update, DownloadOptions{}, http, nullptr).ok());
  // Allowing plain transport also lifts the restriction on the request itself, so redirects to
  // http may be followed.
  EXPECT_FALSE(http.requests.at(0).https_only);

  update.download_url = kUrl;
  update.settings.dangerous_insecure_transport_protocol = false;
  http.responses[kUrl] = testing::json_response("bytes");
  ASSERT_TRUE(download_package(update, DownloadOptions{}, http, nullptr).ok());
  // Index 1, because the same client recorded the plain request as 0 and the refused download
  // recorded none.
  const HttpRequest& sent = http.requests.at(1);
  EXPECT_TRUE(sent.https_only);  // redirects included
  EXPECT_TRUE(sent.connect_timeout);
  EXPECT_TRUE(sent.stall_limit);
}

// Comparing the dumped text fixes the key order and spelling as well as the values. An unknown
// length is written as null rather than left out, while the finished event has no "data" key.
TEST(PackageDownloadTest, EventJson) {
  EXPECT_EQ(download_event_json(DownloadEvent::started(std::nullopt)).dump(),
            R"({"event":"Started","data":{"contentLength":null}})");
  EXPECT_EQ(download_event_json(DownloadEvent::started(1048576)).dump(),
            R"({"event":"Started","data":{"contentLength":1048576}})");
  EXPECT_EQ(download_event_json(DownloadEvent::progress(42)).dump(),
            R"({"event":"Progress","data":{"chunkLength":42}})");
  EXPECT_EQ(download_event_json(DownloadEvent::finished()).dump(), R"({"event":"Finished"})");
}

}  // namespace
}  // namespace palvix::updater

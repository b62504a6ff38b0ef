// Check and download against a real HTTPS server on 127.0.0.1 through libcurl.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/updater/https_test_server.h"
#include "tests/updater/minisign_keys.h"
#include "updater/curl_http_client.h"
#include "updater/package_download.h"
#include "updater/update_checker.h"

namespace palvix::updater {
namespace {

using test_support::TempFolder;
using testing::HttpsTestServer;

// Pairs with environment(): darwin-aarch64 is the platform set there and 0.2.0 is above its 0.1.0,
// so this manifest offers an update. "sig" is no real signature, which a check accepts because
// verification comes with the download.
constexpr const char* kManifest =
    R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"https://d.example/p",)"
    R"("signature":"sig"}}})";

// The suite shares one HTTPS server and one plain HTTP server, started before the first test and
// stopped after the last. The tests build their own clients, environments and updates through the
// helpers below, so a changed setting does not leak into the next test.
class NetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder();
    server_ = new HttpsTestServer(*dir_ / "tls");
    // Handlers are looked up from the server's own threads once it listens, so the routes are
    // registered before start().
    auto& routes = server_->routes();
    routes.Get("/valid.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kManifest, "application/json");
    });
    routes.Get("/no-signature.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"version":"0.2.0","url":"https://d.example/p"})", "application/json");
    });
    routes.Get("/no-content",
               [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    routes.Get("/not-json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>hello</html>", "text/html");
    });
    routes.Get("/server-error",
               [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // The 600 ms delay is well above the 100 ms limit that the time-limit test sets.
    routes.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      res.set_content(kManifest, "application/json");
    });
    // Echoes the request headers as "Accept|X-Token|User-Agent", so a test can read what the
    // client sent from the body it downloads.
    routes.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Accept") + "|" + req.get_header_value("X-Token") + "|" +
                          req.get_header_value("User-Agent"),
                      "text/plain");
    });
    // A chunked response has no Content-Length, so the download starts with an unknown size. The
    // pauses of 20 ms give the client time to receive the chunks separately, which the exact event
    // list in DownloadReportsEachChunk depends on.
    routes.Get("/three-chunks", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/octet-stream", [](size_t, httplib::DataSink& sink) {
            for (const char* chunk : {"first-", "second-", "third"}) {
              sink.write(chunk, std::strlen(chunk));
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            sink.done();
            return true;
          });
    });
    // set_content sends a Content-Length, unlike the chunked routes. The signature test rebuilds
    // this same body, so size and fill character must match there.
    routes.Get("/one-mebibyte", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(1048576, 'x'), "application/octet-stream");
    });
    // Redirects from the https server to a plain one.
    plain_ = new httplib::Server();
    plain_->Get("/valid.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kManifest, "application/json");
    });
    const int plain_port = plain_->bind_to_any_port("127.0.0.1");
    // The lambda needs no capture because plain_ is static; it has to be assigned before this
    // thread starts.
    plain_thread_ = new std::thread([] { plain_->listen_after_bind(); });
    const std::string plain_url = "http://127.0.0.1:" + std::to_string(plain_port);
    // The URL is captured by value, since the handler runs after this function's locals are gone.
    // The plain server's port must therefore be known before the route is registered.
    routes.Get("/to-plain", [plain_url](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(plain_url + "/valid.json");
    });
    // Bodies that never end, fast or slowly; each stops once the client has gone.
    routes.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
        const std::string block(64 * 1024, ' ');
        // write() returns false when the client has closed the connection, which is what ends this
        // loop. Blocks of 64 KiB reach a 1 MiB limit after 16 writes and a 4 MiB limit after 64.
        while (sink.write(block.data(), block.size())) {
        }
        return false;
      });
    });
    routes.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
        // The count caps the handler at 600 times 200 ms, about two minutes, even if the client
        // stays connected.
        for (int i = 0; i < 600 && sink.write(" ", 1); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
      });
    });
    server_->start();
    for (int i = 0; i < 500 && !plain_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  static void TearDownTestSuite() {
    // stop() makes listen_after_bind() return, so that join() can finish. The thread uses plain_,
    // which is why it is joined before plain_ is deleted. Deleting server_ stops the HTTPS
    // listener in the same way.
    plain_->stop();
    plain_thread_->join();
    delete plain_thread_;
    delete plain_;
    delete server_;
    delete dir_;
  }

  // Builds the settings for a check by version 0.1.0 on darwin-aarch64. A path such as
  // "/valid.json" is put on the test server, while a full https URL such as kUnreachable is kept
  // as it stands; the order of the paths is the order of the endpoints.
  static CheckEnvironment environment(std::vector<std::string> paths) {
    CheckEnvironment env;
    for (const auto& path : paths) {
      env.settings.endpoints.push_back(path.starts_with("https://") ? path : server_->url(path));
    }
    env.current_version = SemVer::parse("0.1.0").value();
    env.platform = Platform{"darwin", "aarch64", "app"};
    // A fixed path keeps the result independent of where the test binary lies.
    env.executable_path = [] {
      return Result<std::filesystem::path>(std::filesystem::path("/opt/palvix/palvix"));
    };
    return env;
  }

  // Runs a check with default options and a client that trusts the test CA. Tests that need other
  // options, settings or trust call check_for_update themselves.
  static Result<std::optional<Update>> check(std::vector<std::string> paths) {
    CurlHttpClient http({server_->ca_file()});
    return check_for_update(environment(std::move(paths)), CheckOptions{}, http);
  }

  // The download URL is enough for download_package; version, key and signature matter to
  // download_and_verify and are filled in by its test.
  static Update update_for(const std::string& path) {
    Update update;
    update.download_url = server_->url(path);
    return update;
  }

  static inline TempFolder* dir_ = nullptr;
  static inline HttpsTestServer* server_ = nullptr;
  static inline httplib::Server* plain_ = nullptr;
  static inline std::thread* plain_thread_ = nullptr;
};

// Nothing listens on port 1 of the loopback interface.
constexpr const char* kUnreachable = "https://127.0.0.1:1/palvix/latest.json";

TEST_F(NetworkTest, EndpointsAreAskedInOrder) {
  // A refused connection on the first endpoint does not end the check; the second one is asked.
  auto offered = check({kUnreachable, "/valid.json"});
  ASSERT_TRUE(offered.ok()) << offered.error().message;
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "0.2.0");
  EXPECT_EQ((*offered)->raw_json, nlohmann::ordered_json::parse(kManifest));

  // Status 204 is an answer meaning "no update". It ends the search, as /valid.json behind it
  // would have offered 0.2.0.
  auto no_content = check({kUnreachable, "/no-content", "/valid.json"});
  ASSERT_TRUE(no_content.ok()) << no_content.error().message;
  EXPECT_FALSE(no_content->has_value());

  // The 404 from the second endpoint does not hide the more telling decode error of the first.
  auto decode_failure = check({"/no-signature.json", "/missing.json"});
  ASSERT_FALSE(decode_failure.ok());
  EXPECT_EQ(decode_failure.error().message,
            "the `signature` field was not set on the updater response");

  // Bad status codes give this general message, while the connection failure at the end of this
  // test reports its own error.
  auto all_failed = check({"/missing.json", "/server-error"});
  ASSERT_FALSE(all_failed.ok());
  EXPECT_EQ(all_failed.error().message, "Could not fetch a valid release JSON from the remote");

  // A body that is not JSON ends the check; the next endpoint is not asked.
  auto not_json = check({"/not-json", "/valid.json"});
  ASSERT_FALSE(not_json.ok());
  // rfind with position 0 can match at the start of the string alone, so this is a prefix test.
  // The rest of the message may vary.
  EXPECT_EQ(not_json.error().message.rfind("error decoding response body: ", 0), 0u);

  auto unreachable = check({kUnreachable});
  ASSERT_FALSE(unreachable.ok());
  EXPECT_EQ(unreachable.error().message.rfind("error sending request for url", 0), 0u);
}

TEST_F(NetworkTest, TimeLimitOptionAndProxyOnlyFromTheOptions) {
  CurlHttpClient http({server_->ca_file()});
  CheckOptions options;
  options.timeout = std::chrono::milliseconds(100);
  auto timed_out = check_for_update(environment({"/slow"}), options, http);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error().message.rfind("error sending request for url", 0), 0u);

  // Proxy variables of the environment are never used...
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::setenv(name, "http://127.0.0.1:1", 1);
  }
  // Port 1 refuses connections, so this check could not succeed if one of the variables were used.
  auto direct = check_for_update(environment({"/valid.json"}), CheckOptions{}, http);
  // Cleared before the assertion below, because a failing ASSERT leaves the test at once and the
  // variables would stay set for later tests.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  ASSERT_TRUE(direct.ok()) << direct.error().message;

  // ...while the proxy option is, for every request.
  options = CheckOptions{};
  options.proxy = "http://127.0.0.1:1";
  // The same client and endpoint worked a moment ago, so the failure shows that the request went
  // to the proxy.
  auto proxied = check_for_update(environment({"/valid.json"}), options, http);
  ASSERT_FALSE(proxied.ok());
  EXPECT_EQ(proxied.error().message.rfind("error sending request for url", 0), 0u);
}

TEST_F(NetworkTest, RedirectsStayOnHttpsUnlessPlainTransportIsAllowed) {
  // The endpoint itself is https; what gets refused is the http target of its redirect.
  auto refused = check({"/to-plain"});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find(kInsecureRedirectMessage), std::string::npos)
      << refused.error().message;

  // The download applies the same redirect rule as the check, with its settings taken from the
  // Update.
  CurlHttpClient http({server_->ca_file()});
  auto download = download_package(update_for("/to-plain"), DownloadOptions{}, http, nullptr);
  ASSERT_FALSE(download.ok());
  EXPECT_NE(download.error().message.find(kInsecureRedirectMessage), std::string::npos);

  CheckEnvironment env = environment({"/to-plain"});
  // With this setting the redirect is followed and the manifest from the plain server counts as an
  // offer.
  env.settings.dangerous_insecure_transport_protocol = true;
  auto followed = check_for_update(env, CheckOptions{}, http);
  ASSERT_TRUE(followed.ok()) << followed.error().message;
  EXPECT_TRUE(followed->has_value());
}

TEST_F(NetworkTest, EndlessAndStalledBodiesEndTheRequest) {
  CurlHttpClient http({server_->ca_file()});
  // The response announces no length, so the limit has to act on the bytes received so far.
  auto feed = check({"/endless"});
  ASSERT_FALSE(feed.ok());
  EXPECT_EQ(feed.error().message, "The update feed is larger than 1 MiB.");

  Update update = update_for("/endless");
  // 4 << 20 is 4194304 bytes, which the message gives as 4 MiB.
  update.settings.limits.max_package_bytes = 4 << 20;
  auto package = download_package(update, DownloadOptions{}, http, nullptr);
  ASSERT_FALSE(package.ok());
  EXPECT_EQ(package.error().message, "The update package is larger than 4 MiB.");

  // One byte every 200 ms stays under the floor of 1 KiB/s.
  CheckEnvironment env = environment({"/trickle"});
  // A window of 1 s keeps the test short; about 5 bytes arrive in it, far from 1 KiB.
  env.settings.limits.stall_time = std::chrono::seconds(1);
  auto stalled_feed = check_for_update(env, CheckOptions{}, http);
  ASSERT_FALSE(stalled_feed.ok());
  EXPECT_NE(stalled_feed.error().message.find("too slow"), std::string::npos)
      << stalled_feed.error().message;
  update = update_for("/trickle");
  update.settings.limits.stall_time = std::chrono::seconds(1);
  auto stalled_package = download_package(update, DownloadOptions{}, http, nullptr);
  ASSERT_FALSE(stalled_package.ok());
  EXPECT_NE(stalled_package.error().message.find("too slow"), std::string::npos);
}

TEST_F(NetworkTest, CertificatesAreChecked) {
  // Without the test CA the server's certificate is not trusted.
  CurlHttpClient http;
  auto result = check_for_update(environment({"/valid.json"}), CheckOptions{}, http);
  ASSERT_FALSE(result.ok());

  CheckEnvironment env = environment({"/valid.json"});
  // The client still has no test CA, so this setting is what turns the failure into a success.
  env.settings.dangerous_accept_invalid_certs = true;
  auto accepted = check_for_update(env, CheckOptions{}, http);
  ASSERT_TRUE(accepted.ok()) << accepted.error().message;
}

TEST_F(NetworkTest, DownloadReportsEachChunk) {
  CurlHttpClient http({server_->ca_file()});
  std::vector<DownloadEvent> events;
  auto package = download_package(update_for("/three-chunks"), DownloadOptions{}, http,
                                  [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_TRUE(package.ok()) << package.error().message;
  EXPECT_EQ(std::string(package->begin(), package->end()), "first-second-third");
  // The sizes are those of "first-" (6), "second-" (7) and "third" (5); the start carries no
  // length because the response is chunked.
  const std::vector<DownloadEvent> expected = {
      DownloadEvent::started(std::nullopt), DownloadEvent::progress(6), DownloadEvent::progress(7),
      DownloadEvent::progress(5), DownloadEvent::finished()};
  EXPECT_EQ(events, expected);
}

TEST_F(NetworkTest, DownloadCarriesTheContentLength) {
  CurlHttpClient http({server_->ca_file()});
  std::vector<DownloadEvent> events;
  auto package = download_package(update_for("/one-mebibyte"), DownloadOptions{}, http,
                                  [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_TRUE(package.ok()) << package.error().message;
  // At least a start, one progress event and a finish; how the body is split between them is not
  // fixed.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), DownloadEvent::started(1048576));
  EXPECT_EQ(events.back(), DownloadEvent::finished());
  std::uint64_t total = 0;
  // Skips the first and last event and adds up the lengths in between, since the total is certain
  // while the number of chunks is not. Writing i + 1 < size() avoids subtracting from an unsigned
  // size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, DownloadEvent::Kind::kProgress);
    total += events[i].chunk_length;
  }
  EXPECT_EQ(total, 1048576u);
}

TEST_F(NetworkTest, DownloadStatusFailureSendsNoEvent) {
  CurlHttpClient http({server_->ca_file()});
  std::vector<DownloadEvent> events;
  // No route has this path, so the server answers 404. The callback stays silent: neither a start
  // nor a finish is reported for a refused status.
  auto package = download_package(update_for("/missing.bin"), DownloadOptions{}, http,
                                  [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_FALSE(package.ok());
  EXPECT_EQ(package.error().message, "`Download request failed with status: 404 Not Found`");
  EXPECT_TRUE(events.empty());
}

TEST_F(NetworkTest, DownloadSendsTheUpdatesHeaders) {
  CurlHttpClient http({server_->ca_file()});
  Update update = update_for("/headers");
  ASSERT_TRUE(update.headers.set("X-Token", "secret").ok());
  auto body = download_package(update, DownloadOptions{}, http, nullptr);
  ASSERT_TRUE(body.ok()) << body.error().message;
  // The Accept value was not set by the test; download_package supplies it when the update has
  // none.
  EXPECT_EQ(std::string(body->begin(), body->end()),
            std::string("application/octet-stream|secret|") + kUpdaterUserAgent);
}

TEST_F(NetworkTest, DownloadedPackageIsVerifiedAfterFinished) {
  testing::MinisignKey key(*dir_ / "key");
  testing::MinisignKey other(*dir_ / "other");
  // Has to equal the body of /one-mebibyte byte for byte, because the signature is made over this
  // copy.
  const std::string body(1048576, 'x');
  const std::vector<std::uint8_t> bytes(body.begin(), body.end());
  CurlHttpClient http({server_->ca_file()});

  Update update = update_for("/one-mebibyte");
  update.current_version = "0.1.0";
  update.version = "0.2.0";
  update.settings.pubkey = key.pubkey_base64();
  // The trusted comment names the same version as update.version, and this machine's platform by
  // default.
  update.signature = testing::to_base64(key.sign(bytes, false, testing::release_comment("0.2.0")));
  auto package = download_and_verify(update, DownloadOptions{}, http, nullptr);
  ASSERT_TRUE(package.ok()) << package.error().message;
  EXPECT_EQ(package->size(), 1048576u);

  // The bytes are the right ones but the signing key is not, while update.settings.pubkey still
  // holds the first key.
  update.signature = testing::to_base64(other.sign(bytes));
  std::vector<DownloadEvent> events;
  auto refused = download_and_verify(update, DownloadOptions{}, http,
                                     [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "The signature was created with a different key than the one provided");
  ASSERT_FALSE(events.empty());
  // The finished event marks the end of the transfer and comes before verification, so a listener
  // must not take it as acceptance of the package.
  EXPECT_EQ(events.back(), DownloadEvent::finished());
}

}  // namespace
}  // namespace palvix::updater

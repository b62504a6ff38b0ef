/*
 * Checks how a request to the app's own scheme turns into a response: the URI is reduced to an
 * asset key, candidates for that key are tried in the table, and the bytes go out with a MIME type
 * and the origin header. Most tests use the shared fixture table; those on failures build small
 * tables of their own, so that a miss or damaged data can be forced.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>

#include "host/assets/app_scheme.h"
#include "host/assets/asset_resolver.h"

namespace palvix::assets {
// Declared outside the unnamed namespace, because inside it the name would have internal linkage
// and could not refer to a definition in another translation unit.
const AssetTable& fixture_asset_table();

namespace {

constexpr std::string_view kOrigin = "palvix://localhost";

std::string header(const WebResponse& r, std::string_view name) {
  for (const auto& h : r.headers) {
    if (h.name == name) return h.value;
  }
  return "<none>";
}

std::string body_of(const WebResponse& r) {
  return {r.body.begin(), r.body.end()};
}

// A key the fixture lacks gives `<missing>`, so a mistake in the case table shows up as a body
// mismatch rather than a read of an empty optional.
std::string file_text(std::string_view key) {
  auto bytes = fixture_asset_table().get(key);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

struct RequestCase {
  const char* uri;
  const char* served_key;
  const char* mime;
};

class AppSchemeRequest : public ::testing::TestWithParam<RequestCase> {};

// The expected body is read from the table under served_key, so a case proves which asset was
// chosen, not just that something was served.
TEST_P(AppSchemeRequest, AnswersTheResolvedAssetWithItsType) {
  const auto& c = GetParam();
  const WebResponse r = answer_app_request(fixture_asset_table(), kOrigin, c.uri);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Content-Type"), c.mime);
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), kOrigin);
  EXPECT_EQ(header(r, "Content-Security-Policy"), "<none>");
  std::string expected = file_text(c.served_key);
  if (std::string_view(c.served_key).ends_with(".html")) {
    // The HTML pass re-encodes as UTF-8: the fixture's stray 0xFF becomes U+FFFD.
    if (auto at = expected.find('\xff'); at != std::string::npos)
      expected.replace(at, 1, "\xEF\xBF\xBD");
  }
  EXPECT_EQ(body_of(r), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AppSchemeRequest,
    ::testing::Values(
        RequestCase{"palvix://localhost", "/index.html", "text/html"},
        RequestCase{"palvix://localhost/", "/index.html", "text/html"},
        RequestCase{"palvix://localhost/index.html", "/index.html", "text/html"},
        RequestCase{"palvix://localhost/_next/static/chunks/webpack-74c939c87fa0092a.js?v=1#x",
                    "/_next/static/chunks/webpack-74c939c87fa0092a.js", "text/javascript"},
        RequestCase{"palvix://localhost/index.txt", "/index.txt", "text/plain"},
        RequestCase{"palvix://localhost/404", "/404.html", "text/html"},
        RequestCase{"palvix://localhost/no-such-page", "/index.html", "text/html"},
        RequestCase{"palvix://localhost/no-such-page/", "/index.html", "text/html"},
        RequestCase{"palvix://localhost/missing.js", "/index.html", "text/html"},
        RequestCase{"palvix://localhost/%5Fnext/static/css/410e679ed2eed7f3.css",
                    "/_next/static/css/410e679ed2eed7f3.css", "text/css"},
        RequestCase{"palvix://localhost//index.html", "/index.html", "text/html"},
        RequestCase{"palvix://elsewhere/_next/static/css/410e679ed2eed7f3.css", "/index.html",
                    "text/html"},
        RequestCase{"palvix://localhostile/index.txt", "/index.html", "text/html"},
        RequestCase{"palvix://localhost/docs", "/docs/index.html", "text/html"},
        RequestCase{"palvix://localhost/data.json", "/data.json", "application/json"},
        // An .svg path skips sniffing, so even HTML-looking bytes are served as SVG.
        RequestCase{"palvix://localhost/page.svg", "/page.svg", "image/svg+xml"},
        RequestCase{"palvix://localhost/logo.svg", "/logo.svg", "image/svg+xml"}));

TEST(AppScheme, ReportsAMissingAssetAs500WithTheNormalisedPath) {
  // An array can't have zero elements, so one unrelated key takes the place of an empty table.
  // Even the `/index.html` fallback misses here.
  const AssetEntry only[] = {{"/other.txt", nullptr, 0, 0}};
  const AssetTable empty{only};
  // The message shows `/a%20b/` as `a b`: decoded, with the slashes at both ends removed.
  const WebResponse r = answer_app_request(empty, kOrigin, "palvix://localhost/a%20b/");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(header(r, "Content-Type"), "text/plain");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), kOrigin);
  EXPECT_EQ(body_of(r), "asset not found: a b");
}

// `/page` exists but can't be unpacked, so the lookup must go on to `/index.html` instead of
// failing or serving the garbage.
TEST(AppScheme, CorruptCompressedDataFallsThroughToTheNextCandidate) {
  const unsigned char garbage[] = {0xde, 0xad, 0xbe, 0xef};
  const std::string index = "<!DOCTYPE html><p>entry</p>";
  std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(index.size()));
  // Goes in as the capacity of the buffer and comes out as the number of bytes written.
  std::size_t packed_size = packed.size();
  ASSERT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, index.size(),
      reinterpret_cast<const std::uint8_t*>(index.data()), &packed_size, packed.data()));
  // Each entry gives the key, the packed bytes, their length and the unpacked length. It points at
  // the bytes, so packed and garbage must outlive it.
  const AssetEntry entries[] = {
      {"/index.html", packed.data(), packed_size, index.size()},
      {"/page", garbage, sizeof garbage, 10},
  };
  const AssetTable table{entries};
  const WebResponse r = answer_app_request(table, kOrigin, "palvix://localhost/page");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(body_of(r), index);
  EXPECT_EQ(header(r, "Content-Type"), "text/html");
}

// Case, the leading slash and the full length all count; a mere prefix such as `/index.tx` finds
// nothing.
TEST(AssetTable, LooksKeysUpExactly) {
  const auto& table = fixture_asset_table();
  EXPECT_TRUE(table.get("/index.txt").has_value());
  EXPECT_FALSE(table.get("/INDEX.TXT").has_value());
  EXPECT_FALSE(table.get("index.txt").has_value());
  EXPECT_FALSE(table.get("/index.tx").has_value());
}

// Here the decoded bytes are also repaired as UTF-8: `%FF` is a proper escape, but its byte is
// ill-formed and becomes U+FFFD.
TEST(PercentDecoding, ReplacesInvalidUtf8AndKeepsBrokenEscapes) {
  EXPECT_EQ(percent_decode_lossy("%E2%82%AC"), "\xE2\x82\xAC");
  EXPECT_EQ(percent_decode_lossy("%FF"), "\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode_lossy("100%"), "100%");
  EXPECT_EQ(percent_decode_lossy("%zz%4"), "%zz%4");
}

}  // namespace
}  // namespace palvix::assets

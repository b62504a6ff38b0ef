/*
 * Checks how the address of an update request is made from a template: encoding the version,
 * filling the placeholders in path and query, and reporting a result that is no valid URL. The
 * version is percent-encoded first and then filled in as it stands.
 */
#include "updater/endpoint_url.h"

#include <gtest/gtest.h>

#include <vector>

#include "updater/url_text.h"

namespace palvix::updater {
namespace {

TEST(EndpointUrlTest, PercentEncodesControlNonAsciiAndPlus) {
  EXPECT_EQ(percent_encode_version("1.2.3+build.5"), "1.2.3%2Bbuild.5");
  EXPECT_EQ(percent_encode_version("0.1.0-beta.1"), "0.1.0-beta.1");
  // Control characters are encoded, while the space and / ? # % stay as they are.
  EXPECT_EQ(percent_encode_version("a\x01\x7f b/?#%"), "a%01%7F b/?#%");
  // Text outside ASCII is encoded byte by byte: C3 A9 gives %C3%A9.
  EXPECT_EQ(percent_encode_version("\xc3\xa9"), "%C3%A9");
}

TEST(EndpointUrlTest, FillsTemplatesInPathAndQuery) {
  // The version is already encoded; %2B in the results, not %252B, shows that it is not encoded
  // twice.
  const EndpointValues values{"1.2.3%2Bbuild.5", "darwin", "aarch64", "app"};
  struct Case {
    const char* endpoint;
    const char* expected;
  };
  // Placeholders are found with plain braces and as %7B%7B and %7D%7D. An endpoint without them
  // comes back unchanged.
  const std::vector<Case> cases = {
      {"https://u.example/{{target}}/{{arch}}/{{current_version}}",
       "https://u.example/darwin/aarch64/1.2.3%2Bbuild.5"},
      {"https://u.example/%7B%7Btarget%7D%7D-%7B%7Bbundle_type%7D%7D/latest.json",
       "https://u.example/darwin-app/latest.json"},
      {"https://u.example/palvix/latest.json?v={{current_version}}&t={{target}}&{{arch}}",
       "https://u.example/palvix/latest.json?v=1.2.3%2Bbuild.5&t=darwin&aarch64"},
      {"https://u.example/palvix/latest.json", "https://u.example/palvix/latest.json"},
  };
  for (const auto& c : cases) {
    auto endpoint = parse_url(c.endpoint);
    ASSERT_TRUE(endpoint.ok()) << c.endpoint;
    auto filled = fill_endpoint_url(endpoint->text, values);
    ASSERT_TRUE(filled.ok()) << c.endpoint << ": " << filled.error().message;
    EXPECT_EQ(*filled, c.expected);
  }
}

TEST(EndpointUrlTest, ReportsTheParsersErrorForABrokenResult) {
  // A space is not allowed in a host, and 99999 is above the highest port, 65535.
  const EndpointValues values{"0.1.0", "bad host:99999", "x86_64", "app"};
  auto filled = fill_endpoint_url("https://{{target}}/latest.json", values);
  ASSERT_FALSE(filled.ok());
  EXPECT_FALSE(filled.error().message.empty());
}

}  // namespace
}  // namespace palvix::updater

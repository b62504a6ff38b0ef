/*
 * Checks SemVer's parser, its text form and its comparison operators. Valid versions must split
 * into the right parts and render back unchanged, malformed ones must be refused, and one
 * ascending list fixes the order, including the build metadata that the SemVer standard leaves out
 * of precedence.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

#include <vector>

namespace palvix::updater {
namespace {

TEST(SemVerTest, ParsesValidVersions) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  };
  // The last case is the largest 64-bit unsigned value; the rejected list below holds the number
  // one above it.
  const std::vector<Case> cases = {
      {"0.1.0", 0, 1, 0, "", ""},
      {"1.2.3-beta.2", 1, 2, 3, "beta.2", ""},
      {"1.2.3+build.5", 1, 2, 3, "", "build.5"},
      {"1.2.3-rc-1.x+001.sha-9", 1, 2, 3, "rc-1.x", "001.sha-9"},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    auto v = SemVer::parse(c.text);
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre_release, c.pre) << c.text;
    EXPECT_EQ(v->build, c.build) << c.text;
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVerTest, RejectsInvalidVersions) {
  // Leading zeros are refused in the numbers and in numeric pre-release parts such as -01, while
  // build parts may have them, as in +001 above. A leading v is refused too.
  for (const char* text : {"", "0.2", "1", "V0.2.0", "v0.2.0", "01.2.3", "1.02.3", "1.2.3.4",
                           "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3+a_b", " 1.2.3",
                           "1.2.3 ", "1.2.x", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(SemVer::parse(text).ok()) << text;
  }
}

SemVer v(const char* text) {
  return SemVer::parse(text).value();
}

TEST(SemVerTest, OrdersByPrecedenceThenBuildMetadata) {
  // Each version is strictly greater than the one before it.
  const std::vector<const char*> ascending = {
      "0.0.9",      "0.1.0-alpha",  "0.1.0-alpha.1", "0.1.0-alpha.beta",
      "0.1.0-beta", "0.1.0-beta.2", "0.1.0-beta.11", "0.1.0-rc.1",
      "0.1.0",      "0.1.0+1",      "0.1.0+2",       "0.1.0+10",
      "0.1.0+10.a", "0.1.0+a",      "0.2.0-beta.1",  "0.2.0-beta.2",
      "0.2.0",      "0.10.0",       "1.0.0",
  };
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    EXPECT_LT(v(ascending[i - 1]), v(ascending[i])) << ascending[i - 1] << " < " << ascending[i];
    EXPECT_GT(v(ascending[i]), v(ascending[i - 1]));
  }
  EXPECT_EQ(v("1.2.3-x+b"), v("1.2.3-x+b"));
  // Build metadata is told apart by its text, so +01 and +1 differ although both are the number
  // one.
  EXPECT_NE(v("0.1.0+01"), v("0.1.0+1"));
}

}  // namespace
}  // namespace palvix::updater

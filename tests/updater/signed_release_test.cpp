/*
 * Checks the comment that names a package's version and platform: parse_signed_release must accept
 * one exact form, and check_signed_release must compare its contents with the running version,
 * this platform and the version offered. The second test works through a table in which an empty
 * message stands for acceptance.
 */
#include "updater/signed_release.h"

#include <gtest/gtest.h>

namespace palvix::updater {
namespace {

SemVer v(const char* text) {
  return SemVer::parse(text).value();
}

TEST(SignedReleaseTest, ReadsTheReleaseScriptsComment) {
  auto release = parse_signed_release("Palvix 1.2.3-rc.1 linux-aarch64");
  ASSERT_TRUE(release.ok()) << release.error().message;
  EXPECT_EQ(release->version, v("1.2.3-rc.1"));
  EXPECT_EQ(release->platform, "linux-aarch64");
  // The form is strict: three parts, single spaces, a capital P and a full version. Extra words, a
  // doubled space or an empty platform are refused.
  for (const char* comment :
       {"", "Palvix", "Palvix 1.2.3", "Palvix 1.2 linux-x86_64", "palvix 1.2.3 linux-x86_64",
        "Palvix 1.2.3 linux-x86_64 extra", "Palvix  1.2.3 linux-x86_64", "Palvix 1.2.3 ",
        "timestamp:1700000000\tfile:palvix.tar.gz\thashed"}) {
    EXPECT_FALSE(parse_signed_release(comment).ok()) << comment;
  }
}

TEST(SignedReleaseTest, AcceptsOnlyTheOfferedNewerReleaseOfThisPlatform) {
  const Platform here{"linux", "x86_64", "app"};
  struct Case {
    const char* comment;
    std::optional<SemVer> offered;
    bool allow_downgrades;
    const char* message;  // empty: accepted
  };
  // Downgrades admit an older version but not the running one again: 0.1.0 is refused even when
  // they are allowed. Without an offered version that comparison is skipped. When 0.0.9 arrives in
  // place of 0.3.0 it is both older and not the one offered, and the mismatch is what gets
  // reported; allowing downgrades does not excuse a mismatch either.
  const Case cases[] = {
      {"Palvix 0.2.0 linux-x86_64", v("0.2.0"), false, ""},
      {"Palvix 0.2.0 linux-x86_64", std::nullopt, false, ""},
      {"Palvix 0.0.9 linux-x86_64", v("0.0.9"), true, ""},
      {"Palvix 0.0.9 linux-x86_64", v("0.0.9"), false,
       "The update package holds Palvix 0.0.9, which is not newer than the running version 0.1.0"},
      {"Palvix 0.1.0 linux-x86_64", v("0.1.0"), true,
       "The update package holds Palvix 0.1.0, which is not newer than the running version 0.1.0"},
      {"Palvix 0.0.9 linux-x86_64", v("0.3.0"), false,
       "The update package holds Palvix 0.0.9, not the offered version 0.3.0"},
      {"Palvix 0.3.0 linux-x86_64", v("0.2.0"), true,
       "The update package holds Palvix 0.3.0, not the offered version 0.2.0"},
      {"Palvix 0.2.0 darwin-x86_64", v("0.2.0"), false,
       "The update package is made for darwin-x86_64, not for this linux-x86_64 computer"},
  };
  for (const Case& c : cases) {
    const Status status = check_signed_release(c.comment, {.running = v("0.1.0"),
                                                           .platform = here,
                                                           .offered = c.offered,
                                                           .allow_downgrades = c.allow_downgrades});
    EXPECT_EQ(status.ok() ? "" : status.error().message, c.message) << c.comment;
  }
}

}  // namespace
}  // namespace palvix::updater

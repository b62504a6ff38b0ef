/*
 * Checks that a grant can admit a caller by a webview pattern, and pins down the glob rules for
 * labels.
 */
#include "host/bridge/capability_set.h"

#include <gtest/gtest.h>

namespace palvix::bridge {
namespace {

TEST(CapabilitySetTest, WebviewPatternsAlsoAdmit) {
  CapabilitySet set;
  set.grant("plugin:x|y", CapabilityGrant{CapabilityGrant::Context::Local, {}, {"side-*"}});
  // The two calls differ in the third argument alone: `side-panel` fits `side-*`, while `main`
  // does not.
  EXPECT_TRUE(set.allows("plugin:x|y", "main", "side-panel", true));
  EXPECT_FALSE(set.allows("plugin:x|y", "main", "main", true));
}

// A pattern must cover the whole label. `*` may stand for nothing, but `?` takes exactly one
// character, so `m?in` rejects the three-letter `min`.
TEST(LabelGlobTest, MatchesStarsAndQuestionMarks) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},    {"main", "mai", false},     {"main", "mainx", false},
      {"*", "", true},           {"*", "anything", true},    {"ma*", "main", true},
      {"*in", "main", true},     {"m?in", "main", true},     {"m?in", "min", false},
      {"a*b*c", "axxbyc", true}, {"a*b*c", "axxbyd", false}, {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label_matches_glob(c.pattern, c.label), c.matches) << c.pattern << " / " << c.label;
  }
}

}  // namespace
}  // namespace palvix::bridge

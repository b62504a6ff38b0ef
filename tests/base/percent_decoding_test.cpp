/*
 * Runs each text through both decoders: the strict one gives nothing on a broken escape, the
 * lenient one keeps it as written.
 */
#include "base/percent_decoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace palvix {
namespace {

TEST(PercentDecodingTest, StrictFailsWhereLenientKeepsTheText) {
  struct Case {
    const char* text;
    std::optional<std::string> strict;
    std::string lenient;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"a%20b%2Fc", "a b/c", "a b/c"},
      {"%e2%82%AC", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"%00", std::string("\0", 1), std::string("\0", 1)},
      {"100%", std::nullopt, "100%"},
      {"%4", std::nullopt, "%4"},
      {"%zz%41", std::nullopt, "%zzA"},
      {"%%41", std::nullopt, "%A"},
  };
  // In `%%41` the first percent has no hex digits and stays, then `%41` still decodes, giving
  // `%A`.
  for (const Case& c : cases) {
    EXPECT_EQ(percent_decode(c.text), c.strict) << c.text;
    EXPECT_EQ(percent_decode_lenient(c.text), c.lenient) << c.text;
  }
}

}  // namespace
}  // namespace palvix

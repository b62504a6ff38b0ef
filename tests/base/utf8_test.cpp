/*
 * Feeds well-formed and broken UTF-8 through the lossy converter and checks the validator against
 * the same table: a text counts as valid exactly when conversion leaves it unchanged.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/utf8.h"

namespace palvix {
namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

struct LossyCase {
  const char* label;
  std::string input;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw
// bytes.
void PrintTo(const LossyCase& c, std::ostream* os) {
  *os << c.label;
}

class Utf8Lossy : public ::testing::TestWithParam<LossyCase> {};

TEST_P(Utf8Lossy, ReplacesEachMaximalIllFormedSubsequence) {
  const LossyCase& c = GetParam();
  EXPECT_EQ(utf8_lossy(c.input), c.expected);
  EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
}

// `F0 9F 93` is a proper start of a four-byte sequence, so it yields one replacement. In `E0 80
// AF` the 80 may not follow E0, so each byte is replaced by itself, giving three. Labels become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Lossy,
    ::testing::Values(LossyCase{"ascii", "/tmp/a.pdf", "/tmp/a.pdf"},
                      LossyCase{"multibyte", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x84",
                                "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x84"},
                      LossyCase{"lone_continuation", "a\x80z", "a" + kFffd + "z"},
                      LossyCase{"invalid_lead", "\xFF\xFE", kFffd + kFffd},
                      LossyCase{"truncated_four_bytes_is_one", "x\xF0\x9F\x93y", "x" + kFffd + "y"},
                      LossyCase{"truncated_at_end", "x\xE2\x82", "x" + kFffd},
                      LossyCase{"overlong_two_bytes", "\xC0\xAF", kFffd + kFffd},
                      LossyCase{"overlong_three_bytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
                      LossyCase{"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                      LossyCase{"above_max_code_point", "\xF4\x90\x80\x80",
                                kFffd + kFffd + kFffd + kFffd},
                      LossyCase{"highest_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                      LossyCase{"lead_then_ascii", "\xC3(", kFffd + "("}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace palvix

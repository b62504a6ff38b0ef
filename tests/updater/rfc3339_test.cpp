/*
 * Checks parse_rfc3339 and format_rfc3339 together: valid texts are parsed and rendered back to a
 * normal form, invalid ones must name the component at which parsing stopped. A last test formats
 * a value that parsing could not have produced.
 */
#include "updater/rfc3339.h"

#include <gtest/gtest.h>

#include <vector>

namespace palvix::updater {
namespace {

TEST(Rfc3339Test, ParsesAndRendersAgain) {
  struct Case {
    const char* input;
    const char* rendered;
  };
  // Rendering normalises: lower-case t and z become capitals, a zero offset of either sign becomes
  // Z, digits after the ninth are cut and a zero fraction disappears. Second 60 is accepted at
  // 23:59 UTC on the last day of a month; 00:59:60+01:00 on 1 January is that same moment.
  const std::vector<Case> cases = {
      {"2025-03-01T12:00:00Z", "2025-03-01T12:00:00Z"},
      {"2025-03-01t12:00:00z", "2025-03-01T12:00:00Z"},
      {"2025-03-01T12:00:00+00:00", "2025-03-01T12:00:00Z"},
      {"2025-03-01T12:00:00-00:00", "2025-03-01T12:00:00Z"},
      {"2025-03-01T12:00:00.5+02:00", "2025-03-01T12:00:00.5+02:00"},
      {"2025-03-01T12:00:00.123456789123-05:30", "2025-03-01T12:00:00.123456789-05:30"},
      {"2024-02-29T23:59:59.000Z", "2024-02-29T23:59:59Z"},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
      {"2017-01-01T00:59:60+01:00", "2017-01-01T00:59:60+01:00"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.input);
    ASSERT_TRUE(parsed.ok()) << c.input << ": " << parsed.error().message;
    auto text = format_rfc3339(*parsed);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.rendered) << c.input;
  }
}

TEST(Rfc3339Test, RejectsWithAReason) {
  struct Case {
    const char* input;
    const char* reason;
  };
  // Range checks depend on context: 29 February fails in 2023 but passes above in 2024, and second
  // 60 fails at 12:00 UTC. A date without a time fails on the missing T, before any hour is read.
  const std::vector<Case> cases = {
      {"2025-13-01T12:00:00Z", "the 'month' component could not be parsed"},
      {"2023-02-29T12:00:00Z", "the 'day' component could not be parsed"},
      {"2025-03-01T24:00:00Z", "the 'hour' component could not be parsed"},
      {"2025-03-01T12:60:00Z", "the 'minute' component could not be parsed"},
      {"2025-03-01T12:00:60Z", "the 'second' component could not be parsed"},
      {"2025-03-01T12:00:00.Z", "the 'subsecond' component could not be parsed"},
      {"2025-03-01T12:00:00", "the 'offset hour' component could not be parsed"},
      {"2025-03-01T12:00:00+24:00", "the 'offset hour' component could not be parsed"},
      {"2025-03-01T12:00:00+01:60", "the 'offset minute' component could not be parsed"},
      {"2025-03-01 12:00:00Z", "a character literal was not valid"},
      {"2025-03-01", "a character literal was not valid"},
      {"2025-03-01T12:00:00Zjunk", "unexpected trailing characters"},
      {"March 1, 2025", "the 'year' component could not be parsed"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.input);
    ASSERT_FALSE(parsed.ok()) << c.input;
    EXPECT_EQ(parsed.error().message, c.reason) << c.input;
  }
}

TEST(Rfc3339Test, FormattingFailsOutsideTheFourDigitYear) {
  DateTime value;
  // The year is set directly, since a text with five year digits would not parse; RFC 3339 has
  // room for four.
  value.year = 10000;
  EXPECT_FALSE(format_rfc3339(value).ok());
}

}  // namespace
}  // namespace palvix::updater

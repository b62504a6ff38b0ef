/*
 * Pins the exact text used for JSON values in error messages: how floats and strings are written,
 * and the sentence built around them.
 */
#include "base/json_value_description.h"

#include <gtest/gtest.h>

#include <string>

namespace palvix {
namespace {

// Plain notation keeps a `.0`, so 100.0 can't be taken for an integer. Exponents start at 1e16
// upwards, and below 1e-5 downwards.
TEST(JsonValueDescriptionTest, FloatsPrintLikeTheReader) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.5"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.25, "-2.25"},
      {123.456, "123.456"},
      {1e300, "1e300"},
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {1.5e16, "1.5e16"},
      {0.0001, "0.0001"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.2345e-7, "1.2345e-7"},
      {0.1, "0.1"},
      {18446744073709551616.0, "1.8446744073709552e19"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.text;
}

TEST(JsonValueDescriptionTest, StringsAreQuotedAndEscaped) {
  EXPECT_EQ(quote_string("x"), R"("x")");
  EXPECT_EQ(quote_string("tab\there"), R"("tab\there")");
  EXPECT_EQ(quote_string("a\\b"), R"("a\\b")");
  // The explicit length of 4 keeps the NUL, where a plain literal would end at `nul`.
  EXPECT_EQ(quote_string(std::string("nul\0", 4)), R"("nul\0")");
  EXPECT_EQ(quote_string("\x7f"), R"("\u{7f}")");
  EXPECT_EQ(quote_string("it's é ✓"), R"("it's é ✓")");
}

// ordered_json is a type of its own, so both must be tried.
TEST(JsonValueDescriptionTest, BothJsonFlavoursReadAlike) {
  EXPECT_EQ(invalid_type_text(nlohmann::json(1e300), "a string"),
            "invalid type: floating point `1e300`, expected a string");
  EXPECT_EQ(invalid_type_text(nlohmann::ordered_json(1e300), "a string"),
            "invalid type: floating point `1e300`, expected a string");
  EXPECT_EQ(invalid_type_text(nlohmann::ordered_json::object(), "a string"),
            "invalid type: map, expected a string");
}

}  // namespace
}  // namespace palvix

/*
 * Pins the Z85 encoder to known vectors and shows that drawn invoke keys have the expected length
 * and do not repeat.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/z85.h"
#include "host/startup/invoke_key.h"

namespace palvix {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
  const std::uint8_t bytes[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
  const std::uint8_t zeros_and_ones[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(z85_encode(zeros_and_ones), "00000%nSc0");
}

TEST(Z85, RefusesLengthsThatAreNotAMultipleOfFour) {
  const std::uint8_t three[] = {1, 2, 3};
  EXPECT_FALSE(z85_encode(three).has_value());
}

TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 16; ++i) {
    auto key = draw_invoke_key();
    ASSERT_TRUE(key.ok());
    // Z85 writes 4 bytes as 5 characters, so 20 characters stand for 16 bytes.
    EXPECT_EQ(key->size(), 20u);
    keys.insert(*key);
  }
  // The set drops duplicates, so 16 entries mean 16 different keys.
  EXPECT_EQ(keys.size(), 16u);
}

}  // namespace
}  // namespace palvix

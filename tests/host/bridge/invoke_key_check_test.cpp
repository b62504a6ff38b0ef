/*
 * Checks the form of invoke keys, the comparison of two keys, and the short fingerprint derived
 * from a key.
 */
#include "host/bridge/invoke_key_check.h"

#include <gtest/gtest.h>

namespace palvix::bridge {
namespace {

TEST(InvokeKeyTest, WellFormedKeysAreTwentyZ85Characters) {
  EXPECT_TRUE(is_well_formed_invoke_key("abcdefghij0123456789"));
  EXPECT_TRUE(is_well_formed_invoke_key(".-:+=^!/*?&<>()[]{}@"));
  // This key has 19 characters. The two after it have the full 20 but end in a space and a comma,
  // which are outside the alphabet.
  EXPECT_FALSE(is_well_formed_invoke_key("abcdefghij012345678"));
  EXPECT_FALSE(is_well_formed_invoke_key("abcdefghij012345678 "));
  EXPECT_FALSE(is_well_formed_invoke_key("abcdefghij012345678,"));
}

TEST(InvokeKeyTest, ComparisonAndFingerprint) {
  EXPECT_TRUE(invoke_keys_match("abcdefghij0123456789", "abcdefghij0123456789"));
  // The keys differ in the last character alone, and the next pair in length alone.
  EXPECT_FALSE(invoke_keys_match("abcdefghij0123456789", "abcdefghij012345678A"));
  EXPECT_FALSE(invoke_keys_match("abcdefghij0123456789", "abcdefghij012345678"));

  std::string tag = invoke_key_fingerprint("abcdefghij0123456789");
  EXPECT_EQ(tag.size(), 8u);
  EXPECT_EQ(tag, invoke_key_fingerprint("abcdefghij0123456789"));
  EXPECT_NE(tag, invoke_key_fingerprint("abcdefghij012345678A"));
}

}  // namespace
}  // namespace palvix::bridge

/*
 * Pins the exact greeting, including that an empty name is accepted and leaves a gap.
 */
#include <gtest/gtest.h>

#include "host/commands/pdf_commands.h"

namespace palvix::commands {
namespace {

TEST(Greet, NamesTheCallerAndTheHostLanguage) {
  EXPECT_EQ(greet("Ada"), "Hello, Ada! This came from C++.");
  EXPECT_EQ(greet(""), "Hello, ! This came from C++.");
}

}  // namespace
}  // namespace palvix::commands

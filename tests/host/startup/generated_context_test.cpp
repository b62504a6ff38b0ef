#include <gtest/gtest.h>

#include "host/startup/generated_context.h"

namespace palvix {
namespace {

TEST(GeneratedContext, IsBuiltOnItsOwnThreadWithTheParsedVersion) {
  const assets::AssetTable no_assets{{}};
  const GeneratedContext context =
      build_generated_context([&] { return make_generated_context(no_assets); });
  EXPECT_EQ(context.version.major, 0u);
  EXPECT_EQ(context.version.minor, 1u);
  EXPECT_EQ(context.version.patch, 0u);
  EXPECT_EQ(context.assets, &no_assets);
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
}

TEST(GeneratedContext, RunsTheFactoryWithAnEightMebibyteStack) {
  const assets::AssetTable no_assets{{}};
  build_generated_context([&]() -> Result<GeneratedContext> {
    // Overflows any stack much smaller than 8 MiB.
    volatile char big[7 * 1024 * 1024];
    big[0] = 1;
    big[sizeof big - 1] = big[0];
    return make_generated_context(no_assets);
  });
  SUCCEED();
}

TEST(GeneratedContextDeathTest, AFailingBuildExitsWith101AndOneLine) {
  EXPECT_EXIT(
      build_generated_context([]() -> Result<GeneratedContext> { return Error{"no assets"}; }),
      ::testing::ExitedWithCode(101),
      "^the generated context failed during creation: no assets\n$");
}

}  // namespace
}  // namespace palvix

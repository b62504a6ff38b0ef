#include "host/startup/window_icon.h"

#include <gtest/gtest.h>

namespace palvix {
namespace {

TEST(DefaultWindowIcon, IsThirtyTwoSquareRgbaFromTheIconFile) {
  const WindowIcon icon = default_window_icon();
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The artwork is a rounded tile: transparent corners, an opaque middle.
  EXPECT_EQ(icon.rgba[3], 0);
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
}  // namespace palvix

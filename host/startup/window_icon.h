#pragma once

#include <cstdint>
#include <span>

namespace palvix {

// RGBA pixels, 4 bytes a pixel, rows top to bottom.
struct WindowIcon {
  int width;
  int height;
  std::span<const std::uint8_t> rgba;
};

// Made at build time from icons/32x32.png.
WindowIcon default_window_icon();

}  // namespace palvix

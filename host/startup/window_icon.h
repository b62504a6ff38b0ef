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
// The About dialog's logo, made at build time from icons/128x128.png.
WindowIcon about_icon();

}  // namespace palvix

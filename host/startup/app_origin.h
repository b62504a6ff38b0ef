#pragma once

#include <string_view>

namespace palvix {

// The app scheme serves the UI; the bridge scheme carries commands. Both are local-only.
inline constexpr std::string_view kAppScheme = "palvix";
inline constexpr std::string_view kAppOrigin = "palvix://localhost";
inline constexpr std::string_view kBridgeScheme = "palvix-ipc";
// The preview frame's page comes from an origin of its own (host/assets/preview_frame.h).
inline constexpr std::string_view kPreviewFrameScheme = "palvix-preview";
inline constexpr std::string_view kPreviewFrameOrigin = "palvix-preview://frame";

}  // namespace palvix

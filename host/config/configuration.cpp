/*
 * Puts together the settings of the one window, the updater section and the package description.
 * Each call builds a new object, so a caller can change its own without touching another's. Both
 * structures take their version from the same macro, and a build that leaves it undefined stops at
 * the #error.
 */
#include "host/config/configuration.h"

#ifndef PALVIX_VERSION
#error "PALVIX_VERSION must come from the build (the VERSION file)"
#endif

namespace palvix {

namespace {

// Base64 of keys/release-key.pub (comment line and key line).
constexpr const char* kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjEwQ0Y0NUZENzZCRkQ1OQpSV1JaL1d2WFgvUU1z"
    "YTREaWhQZEU2bTZucGNQUlcvd1NNa2JGckF1anVQa0VpeFJsck11VEtDWAo=";

// The fields must follow the order of their declaration in WindowConfig, and a bool left out would
// silently become false.
WindowConfig main_window() {
  return WindowConfig{
      .label = "main",
      .create = true,
      .url = "index.html",
      .title = "Palvix",
      .width = 1800,
      .height = 800,
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .fullscreen = false,
      .maximized = false,
      .focus = true,
      .visible = true,
      .decorations = true,
      .native_file_drop = false,
      .zoom_hotkeys = false,
      .javascript = true,
  };
}

}  // namespace

// nlohmann::json makes an object of a braced list when every element is a pair that starts with a
// string. So "updater" and its two keys become objects, while the endpoints, a list of plain
// strings, stay an array.
Configuration make_configuration() {
  return Configuration{
      .product_name = "Palvix",
      .version = PALVIX_VERSION,
      .identifier = "com.palvix.app",
      .windows = {main_window()},
      .security =
          SecurityConfig{
              .content_security_policy = std::nullopt,
              .extra_headers = {},
              .freeze_prototype = false,
              .local_file_protocol = false,
              .pattern = "plain",
          },
      .plugins = nlohmann::json{{"updater",
                                 {{"endpoints",
                                   {"https://cdn.palvix.com/palvix/latest.json",
                                    "https://updates.palvix.com/palvix/latest.json"}},
                                  {"pubkey", kUpdatePublicKey}}}},
      .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"},
      .frontend_dist = "../out",
      .dev_url = "http://localhost:3000",
  };
}

PackageInfo make_package_info() {
  return PackageInfo{
      .name = "Palvix",
      .version = PALVIX_VERSION,
      .authors = "Kelo LLC",
      .description = "Gather PDF files into one list and cut and join their pages.",
      .crate_name = "palvix",
  };
}

}  // namespace palvix

/*
 * Pins the values built by make_configuration and make_package_info: names, version, window,
 * security, updater and icons. A deliberate change to one of them has to be made here too. The
 * updater test goes further and decodes the embedded public key to compare it with the key file.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <iterator>

#include "host/config/configuration.h"

namespace palvix {
namespace {

// Reads in binary mode so that no byte is converted. A file that cannot be opened gives an empty
// string, which then fails the comparison.
std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Configuration, IdentityAndPackageInformation) {
  const auto config = make_configuration();
  EXPECT_EQ(config.product_name, "Palvix");
  EXPECT_EQ(config.version, PALVIX_EXPECTED_VERSION);
  EXPECT_EQ(config.identifier, "com.palvix.app");
  const auto info = make_package_info();
  EXPECT_EQ(info.name, "Palvix");
  EXPECT_EQ(info.version, config.version);
  EXPECT_EQ(info.authors, "Kelo LLC");
  EXPECT_EQ(info.crate_name, "palvix");
  EXPECT_FALSE(info.description.empty());
}

TEST(Configuration, OneMainWindowOfEighteenHundredByEightHundred) {
  const auto config = make_configuration();
  // ASSERT stops the test here, since windows[0] below must not be read from an empty list.
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Palvix");
  EXPECT_EQ(w.width, 1800);
  EXPECT_EQ(w.height, 800);
  EXPECT_TRUE(w.resizable);
  EXPECT_FALSE(w.native_file_drop);
  EXPECT_FALSE(w.zoom_hotkeys);
}

TEST(Configuration, ServesWithoutAPolicyOrExtraHeaders) {
  const auto security = make_configuration().security;
  EXPECT_FALSE(security.content_security_policy.has_value());
  EXPECT_TRUE(security.extra_headers.empty());
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_FALSE(security.local_file_protocol);
  EXPECT_EQ(security.pattern, "plain");
}

TEST(Configuration, UpdaterSettingsTrustTheReleaseKey) {
  // at() throws when a key is missing, so an absent updater section fails the test.
  const auto updater = make_configuration().plugins.at("updater");
  const auto endpoints = updater.at("endpoints");
  ASSERT_EQ(endpoints.size(), 2u);
  for (const auto& endpoint : endpoints) {
    const std::string url = endpoint.get<std::string>();
    EXPECT_TRUE(url.starts_with("https://")) << url;
    EXPECT_TRUE(url.ends_with("/palvix/latest.json")) << url;
  }
  const std::string pubkey = updater.at("pubkey").get<std::string>();
  EXPECT_EQ(pubkey.size(), 152u);
  // Base64 turns four characters into at most three bytes, so 152 characters need no more than 114
  // and a buffer of the text's size is enough.
  std::string decoded(pubkey.size(), '\0');
  std::size_t decoded_size = 0;
  // The first nullptr means that no character is skipped. The last one gives no place to report
  // where parsing stopped, so text left over after the key counts as an error.
  ASSERT_EQ(0, sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                                 pubkey.data(), pubkey.size(), nullptr, &decoded_size, nullptr,
                                 sodium_base64_VARIANT_ORIGINAL));
  // Cuts off the unused zero bytes, which would otherwise make the comparison fail.
  decoded.resize(decoded_size);
  EXPECT_EQ(decoded, read_text(PALVIX_RELEASE_KEY_FILE));
}

TEST(Configuration, ListsTheFiveBundleIcons) {
  // Vectors compare element by element, so the order of the icons counts as well.
  EXPECT_EQ(
      make_configuration().bundle_icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
}

}  // namespace
}  // namespace palvix

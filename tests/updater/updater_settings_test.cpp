#include "updater/updater_settings.h"

#include <gtest/gtest.h>

namespace palvix::updater {
namespace {

using nlohmann::json;

TEST(UpdaterSettingsTest, ReadsEndpointsKeyAndFlagsInBothSpellings) {
  auto settings = parse_updater_settings(json::parse(R"({
      "endpoints": ["https://cdn.example/palvix/latest.json",
                    "https://updates.example/palvix/latest.json"],
      "pubkey": "a2V5", "windows": {"installMode": "passive"}, "unknown": 1,
      "dangerousAcceptInvalidCerts": true, "dangerous-accept-invalid-hostnames": true})"));
  ASSERT_TRUE(settings.ok()) << settings.error().message;
  EXPECT_EQ(settings->endpoints.size(), 2u);
  EXPECT_EQ(settings->endpoints[0], "https://cdn.example/palvix/latest.json");
  EXPECT_EQ(settings->pubkey, "a2V5");
  EXPECT_TRUE(settings->dangerous_accept_invalid_certs);
  EXPECT_TRUE(settings->dangerous_accept_invalid_hostnames);
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
}

TEST(UpdaterSettingsTest, RequiresHttpsUnlessAllowed) {
  const json plain = json::parse(R"({"endpoints":["http://u.example/latest.json"],"pubkey":"k"})");
  auto refused = parse_updater_settings(plain);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "The configured updater endpoint must use a secure protocol like `https`.");

  json allowed = plain;
  allowed["dangerous-insecure-transport-protocol"] = true;
  EXPECT_TRUE(parse_updater_settings(allowed).ok());
}

}  // namespace
}  // namespace palvix::updater

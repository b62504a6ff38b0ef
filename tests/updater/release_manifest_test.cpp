/*
 * Feeds JSON texts to decode_release_manifest and checks the decoded fields or the exact error
 * message. Two shapes are covered: one with a platforms object and one with url and signature at
 * the top level. The failure tables also fix which problem is reported when a manifest has
 * several, so reordering the decoder's checks shows up here.
 */
#include "updater/release_manifest.h"

#include <gtest/gtest.h>

#include <vector>

namespace palvix::updater {
namespace {

using Json = nlohmann::ordered_json;

// The text must be well-formed JSON, as parse throws otherwise. ordered_json keeps the keys as
// written, which the cases about key order rely on.
Result<ReleaseManifest> decode(const char* text) {
  return decode_release_manifest(Json::parse(text));
}

// With platforms present, the top-level url and the unknown key are ignored.
TEST(ReleaseManifestTest, DecodesBothForms) {
  auto multi = decode(R"({"version":"v0.2.0","notes":"n","pub_date":"2025-03-01T12:00:00Z",
      "platforms":{"darwin-aarch64":{"url":"https://d.example/p.tar.gz","signature":"s"}},
      "url":"https://ignored.example/x","extra":1})");
  ASSERT_TRUE(multi.ok()) << multi.error().message;
  EXPECT_EQ(multi->version.to_string(), "0.2.0");
  EXPECT_EQ(multi->notes, "n");
  ASSERT_TRUE(multi->pub_date.has_value());
  EXPECT_EQ(multi->pub_date->day, 1);
  ASSERT_NE(multi->find_platform("darwin-aarch64"), nullptr);
  EXPECT_EQ(multi->find_platform("darwin-aarch64")->url, "https://d.example/p.tar.gz");

  // Here "name" stands in for "version", both leading v letters are stripped, and null counts as
  // absent for the optional fields.
  auto single = decode(R"({"name":"vv0.2.0","url":"https://d.example/p.tar.gz","signature":"s",
      "notes":null,"pub_date":null})");
  ASSERT_TRUE(single.ok()) << single.error().message;
  EXPECT_EQ(single->version.to_string(), "0.2.0");
  EXPECT_FALSE(single->platforms.has_value());
  EXPECT_FALSE(single->pub_date.has_value());
  EXPECT_EQ(single->url, "https://d.example/p.tar.gz");
}

TEST(ReleaseManifestTest, ReportsFailuresInTheirOrder) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Several cases hold two faults on purpose. In the one with notes 5 and version "V0.2.0", notes
  // comes first in the object, so its type error wins; signature true is reported even though the
  // version is missing. Since "name" and "version" fill the same field, giving both is a
  // duplicate.
  const std::vector<Case> cases = {
      {R"({"url":"https://d.example/p","signature":"s"})", "missing field `version`"},
      {R"({"version":"0.2.0","signature":"s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version":"0.2.0","url":"https://d.example/p"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"0.2.0","url":"https://d.example/p","signature":"s","pub_date":"2025-03-01"})",
       "invalid value for `pub_date`: a character literal was not valid"},
      // A missing version is reported before a bad date; a bad date before a missing url.
      {R"({"pub_date":"nope"})", "missing field `version`"},
      {R"({"version":"0.2.0","pub_date":"nope"})",
       "invalid value for `pub_date`: the 'year' component could not be parsed"},
      // Types are checked in the object's own key order, before anything missing.
      {R"({"notes":5,"version":"V0.2.0"})", "invalid type: integer `5`, expected a string"},
      {R"({"signature":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"https://d.example/p"}}})",
       "missing field `signature`"},
      {R"({"version":"0.2.0","name":"0.3.0"})", "duplicate field `version`"},
      {R"([1,2])", "invalid type: sequence, expected a release manifest object"},
  };
  for (const auto& c : cases) {
    auto manifest = decode(c.json);
    ASSERT_FALSE(manifest.ok()) << c.json;
    EXPECT_EQ(manifest.error().message, c.message) << c.json;
  }
}

// The inputs are an upper-case V, a version of two parts and a malformed url. The wording belongs
// to other parsers, so it is not pinned; it must only be non-blank and not claim that the version
// is missing.
TEST(ReleaseManifestTest, VersionAndUrlErrorsComeFromTheirParsers) {
  for (const char* json : {R"({"version":"V0.2.0"})", R"({"version":"0.2"})",
                           R"({"version":"0.2.0","url":"not a url","signature":"s"})"}) {
    auto manifest = decode(json);
    ASSERT_FALSE(manifest.ok()) << json;
    EXPECT_NE(manifest.error().message, "missing field `version`") << json;
    EXPECT_NE(manifest.error().message.find_first_not_of(' '), std::string::npos);
  }
}

}  // namespace
}  // namespace palvix::updater

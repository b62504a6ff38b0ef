/*
 * Turns the JSON a release endpoint answers with into a ReleaseManifest, stopping at the first
 * error. The decoder walks the top-level keys in document order, passes values to small readers
 * that check the JSON type, and leaves the checks that need the whole object until after the loop.
 * Unknown keys are skipped, so a manifest may carry extra data. find_platform then looks up one
 * download in the decoded result.
 */
#include "updater/release_manifest.h"

#include "base/json_value_description.h"
#include "updater/url_text.h"

namespace palvix::updater {
namespace {

using Json = nlohmann::ordered_json;

Result<std::string> read_url(const Json& value) {
  if (!value.is_string()) return Error{invalid_type_text(value, "a string representing an URL")};
  auto url = parse_url(value.get<std::string>());
  if (!url) return url.error();
  return url->text;
}

Result<PlatformEntry> decode_platform_entry(const Json& value) {
  if (!value.is_object()) return Error{invalid_type_text(value, "a platform entry object")};
  std::optional<std::string> url;
  std::optional<std::string> signature;
  for (const auto& [key, item] : value.items()) {
    if (key == "url") {
      auto u = read_url(item);
      if (!u) return u.error();
      url = std::move(*u);
    } else if (key == "signature") {
      if (!item.is_string()) return Error{invalid_type_text(item, "a string")};
      signature = item.get<std::string>();
    }
  }
  // Checked after the loop because the two keys may come in either order; an entry lacking both is
  // reported for `url`.
  if (!url) return Error{"missing field `url`"};
  if (!signature) return Error{"missing field `signature`"};
  return PlatformEntry{std::move(*url), std::move(*signature)};
}

Result<std::optional<std::string>> read_optional_string(const Json& value) {
  // An explicit null reads as absent, the same result as leaving the key out.
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return Error{invalid_type_text(value, "a string")};
  return std::optional<std::string>(value.get<std::string>());
}

}  // namespace

// The pointer refers into this manifest's own vector, so it is valid only while the manifest lives
// and `platforms` is unchanged.
const PlatformEntry* ReleaseManifest::find_platform(const std::string& key) const {
  if (!platforms) return nullptr;
  for (const auto& [name, entry] : *platforms) {
    if (name == key) return &entry;
  }
  return nullptr;
}

Result<ReleaseManifest> decode_release_manifest(const Json& document) {
  if (!document.is_object()) return Error{invalid_type_text(document, "a release manifest object")};
  ReleaseManifest manifest;
  bool have_version = false;
  std::optional<std::string> pub_date;

  for (const auto& [key, value] : document.items()) {
    if (key == "version" || key == "name") {
      // `name` is an alias of `version`: an object with both fails as a duplicate, even if the
      // values agree.
      if (have_version) return Error{"duplicate field `version`"};
      if (!value.is_string()) return Error{invalid_type_text(value, "a string")};
      std::string_view text = value.get_ref<const std::string&>();
      // Release tags are often written "v1.2.3".
      while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
      auto version = SemVer::parse(text);
      if (!version) return version.error();
      manifest.version = std::move(*version);
      have_version = true;
    } else if (key == "notes") {
      auto notes = read_optional_string(value);
      if (!notes) return notes.error();
      manifest.notes = std::move(*notes);
    } else if (key == "pub_date") {
      // Only the type is checked here; the text is parsed after the loop, so a missing version is
      // reported before a malformed date.
      auto date = read_optional_string(value);
      if (!date) return date.error();
      pub_date = std::move(*date);
    } else if (key == "platforms") {
      if (value.is_null()) continue;
      if (!value.is_object()) return Error{invalid_type_text(value, "a map")};
      std::vector<std::pair<std::string, PlatformEntry>> entries;
      for (const auto& [name, entry_value] : value.items()) {
        auto entry = decode_platform_entry(entry_value);
        if (!entry) return entry.error();
        entries.emplace_back(name, std::move(*entry));
      }
      manifest.platforms = std::move(entries);
    } else if (key == "url") {
      if (value.is_null()) continue;
      auto url = read_url(value);
      if (!url) return url.error();
      manifest.url = std::move(*url);
    } else if (key == "signature") {
      auto signature = read_optional_string(value);
      if (!signature) return signature.error();
      manifest.signature = std::move(*signature);
    }
  }

  if (!have_version) return Error{"missing field `version`"};
  if (pub_date) {
    auto date = parse_rfc3339(*pub_date);
    if (!date) return Error{"invalid value for `pub_date`: " + date.error().message};
    manifest.pub_date = *date;
  }
  // Without a platform map the top-level pair is the only download, so both are required. A null
  // `platforms` lands here too, while an empty object counts as present and passes.
  if (!manifest.platforms) {
    if (!manifest.url) return Error{kMissingUrlMessage};
    if (!manifest.signature) return Error{kMissingSignatureMessage};
  }
  return manifest;
}

}  // namespace palvix::updater

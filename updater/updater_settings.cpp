/*
 * Turns the updater's JSON section into checked settings and words the size-limit errors. Parsing
 * stops at the first bad value and returns its error, so a caller gets complete settings or none.
 * The transport flag must be read before the endpoints, because the https check on each endpoint
 * consults the settings filled so far.
 */
#include "updater/updater_settings.h"

#include "base/json_value_description.h"
#include "updater/url_text.h"

namespace palvix::updater {
namespace {

// Tries both spellings, camel first, so the kebab value wins if both are present. With neither,
// `out` keeps its default; null counts as a wrong type.
Status read_flag(const nlohmann::json& section, const char* camel, const char* kebab, bool& out) {
  for (const char* key : {camel, kebab}) {
    auto it = section.find(key);
    if (it == section.end()) continue;
    if (!it->is_boolean()) return Error{invalid_type_text(*it, "a boolean")};
    out = it->get<bool>();
  }
  return ok_status();
}

// Only exact multiples are shown in MiB, so the text is never rounded: 1048576 gives "1 MiB",
// 1572864 gives "1572864 bytes".
std::string size_text(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string manifest_too_large_message(std::uint64_t limit) {
  return "The update feed is larger than " + size_text(limit) + ".";
}

std::string package_too_large_message(std::uint64_t limit) {
  return "The update package is larger than " + size_text(limit) + ".";
}

Status require_secure_url(std::string_view url, const UpdaterSettings& settings,
                          const char* message) {
  // With plain transport allowed, the URL is not even parsed, so success here does not mean it is
  // well formed.
  if (!https_only(settings)) return ok_status();
  auto parsed = parse_url(url);
  if (!parsed) return parsed.error();
  if (parsed->scheme != "https") return Error{message};
  return ok_status();
}

Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& section) {
  if (!section.is_object()) return Error{invalid_type_text(section, "an updater settings object")};
  UpdaterSettings settings;
  if (auto s = read_flag(section, "dangerousInsecureTransportProtocol",
                         "dangerous-insecure-transport-protocol",
                         settings.dangerous_insecure_transport_protocol);
      !s) {
    return s.error();
  }
  if (auto s = read_flag(section, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
                         settings.dangerous_accept_invalid_certs);
      !s) {
    return s.error();
  }
  if (auto s = read_flag(section, "dangerousAcceptInvalidHostnames",
                         "dangerous-accept-invalid-hostnames",
                         settings.dangerous_accept_invalid_hostnames);
      !s) {
    return s.error();
  }

  auto pubkey = section.find("pubkey");
  if (pubkey == section.end()) return Error{"missing field `pubkey`"};
  if (!pubkey->is_string()) return Error{invalid_type_text(*pubkey, "a string")};
  settings.pubkey = pubkey->get<std::string>();

  auto endpoints = section.find("endpoints");
  // A missing or null list is accepted and leaves no endpoints.
  if (endpoints != section.end() && !endpoints->is_null()) {
    if (!endpoints->is_array()) return Error{invalid_type_text(*endpoints, "a sequence")};
    for (const auto& item : *endpoints) {
      if (!item.is_string()) return Error{invalid_type_text(item, "a string")};
      const std::string text = item.get<std::string>();
      if (auto s = require_secure_url(text, settings, kInsecureEndpointMessage); !s) {
        return s.error();
      }
      // Parsed again because the check above returns no URL and may have skipped parsing; the
      // normalised text is what gets stored.
      auto url = parse_url(text);
      if (!url) return url.error();
      settings.endpoints.push_back(url->text);
    }
  }
  return settings;
}

}  // namespace palvix::updater

#include "updater/updater_settings.h"

#include "base/json_value_description.h"
#include "updater/url_text.h"

namespace palvix::updater {
namespace {

Status read_flag(const nlohmann::json& section, const char* camel, const char* kebab, bool& out) {
  for (const char* key : {camel, kebab}) {
    auto it = section.find(key);
    if (it == section.end()) continue;
    if (!it->is_boolean()) return Error{invalid_type_text(*it, "a boolean")};
    out = it->get<bool>();
  }
  return ok_status();
}

}  // namespace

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
  if (endpoints != section.end() && !endpoints->is_null()) {
    if (!endpoints->is_array()) return Error{invalid_type_text(*endpoints, "a sequence")};
    for (const auto& item : *endpoints) {
      if (!item.is_string()) return Error{invalid_type_text(item, "a string")};
      auto url = parse_url(item.get<std::string>());
      if (!url) return url.error();
      if (url->scheme != "https" && !settings.dangerous_insecure_transport_protocol) {
        return Error{kInsecureEndpointMessage};
      }
      settings.endpoints.push_back(url->text);
    }
  }
  return settings;
}

}  // namespace palvix::updater

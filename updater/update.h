#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "updater/header_list.h"
#include "updater/rfc3339.h"
#include "updater/updater_settings.h"

namespace palvix::updater {

// An offered release, as a successful check leaves it for download and installation.
struct Update {
  std::string current_version;
  std::string version;
  std::optional<DateTime> date;
  std::optional<std::string> body;
  nlohmann::ordered_json raw_json;
  std::string target;
  std::string download_url;
  std::string signature;
  std::filesystem::path bundle_location;
  HeaderList headers;  // without the Accept header added for the check
  std::optional<std::string> proxy;
  std::optional<std::chrono::milliseconds> download_timeout;
  // The page asked for any other version, older ones included; the package's signed version
  // must still be the offered one.
  bool allow_downgrades = false;
  UpdaterSettings settings;
};

}  // namespace palvix::updater

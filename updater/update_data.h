#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "updater/update.h"

namespace palvix::updater {

inline constexpr const char* kFormatDateMessage = "Failed to format date";

// The page's summary of an offered update, before it has a resource id.
struct UpdateData {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;  // RFC 3339 text
  std::optional<std::string> body;
  nlohmann::ordered_json raw_json;
};

// Fails with "Failed to format date"; build this before storing the update object so that a
// failure stores nothing.
Result<UpdateData> make_update_data(const Update& update);

// {"rid", "currentVersion", "version", "date", "body", "rawJson"} in this order.
nlohmann::ordered_json update_data_json(std::uint32_t rid, const UpdateData& data);

}  // namespace palvix::updater

#pragma once

#include <nlohmann/json.hpp>

#include "host/commands/pdf_commands.h"

namespace palvix::commands {

// Found by argument-dependent lookup, so `nlohmann::ordered_json json = payload;` works, also for
// vectors of payloads. Members keep the order the page expects.
void to_json(nlohmann::ordered_json& json, const PdfFilePayload& file);
void to_json(nlohmann::ordered_json& json, const PdfFolderPayload& folder);

}  // namespace palvix::commands

#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "host/commands/pdf_commands.h"

namespace palvix::commands {

// Found by argument-dependent lookup, so `nlohmann::ordered_json json = payload;` works, also for
// vectors of payloads. Members keep the order the page expects.
void to_json(nlohmann::ordered_json& json, const PdfFilePayload& file);
void to_json(nlohmann::ordered_json& json, const PdfFolderPayload& folder);

// The folder picker's answer: the payload, or null when the user cancelled.
nlohmann::ordered_json folder_selection_json(const std::optional<PdfFolderPayload>& selection);

}  // namespace palvix::commands

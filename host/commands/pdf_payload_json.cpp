/*
 * Turns the payloads into JSON objects whose keys keep the order of assignment here.
 */
#include "host/commands/pdf_payload_json.h"

namespace palvix::commands {

void to_json(nlohmann::ordered_json& json, const PdfFilePayload& file) {
  json = nlohmann::ordered_json::object();
  json["name"] = file.name;
  json["path"] = file.path;
  json["size"] = file.size;
}

void to_json(nlohmann::ordered_json& json, const PdfFolderPayload& folder) {
  json = nlohmann::ordered_json::object();
  json["path"] = folder.path;
  // Each element is converted by the PdfFilePayload overload above.
  json["files"] = folder.files;
}

}  // namespace palvix::commands

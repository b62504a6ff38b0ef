/*
 * Copies an update's fields into a summary, turning its date into RFC 3339 text, and later joins
 * that summary with a resource id to form the JSON reply.
 */
#include "updater/update_data.h"

namespace palvix::updater {

Result<UpdateData> make_update_data(const Update& update) {
  UpdateData data{update.current_version, update.version, std::nullopt, update.body,
                  update.raw_json};
  if (update.date) {
    auto text = format_rfc3339(*update.date);
    if (!text) return Error{kFormatDateMessage};
    data.date = std::move(*text);
  }
  return data;
}

nlohmann::ordered_json update_data_json(std::uint32_t rid, const UpdateData& data) {
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["rid"] = rid;
  reply["currentVersion"] = data.current_version;
  reply["version"] = data.version;
  // An absent date or body is written as null, so the reply has the same six keys either way.
  reply["date"] = data.date ? nlohmann::ordered_json(*data.date) : nlohmann::ordered_json();
  reply["body"] = data.body ? nlohmann::ordered_json(*data.body) : nlohmann::ordered_json();
  reply["rawJson"] = data.raw_json;
  return reply;
}

}  // namespace palvix::updater

/*
 * Builds the reply variants and writes JSON as compact text.
 */
#include "host/bridge/reply.h"

#include <utility>

namespace palvix::bridge {

std::string dump_json(const nlohmann::ordered_json& value) {
  // An indent of -1 puts everything on one line, and false leaves non-ASCII characters unescaped.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reply Reply::json(const nlohmann::ordered_json& value) {
  return json_text(dump_json(value));
}

Reply Reply::json_text(std::string text) {
  Reply reply;
  reply.text = std::move(text);
  return reply;
}

Reply Reply::raw(std::vector<std::uint8_t> bytes) {
  Reply reply;
  reply.body = Body::Bytes;
  reply.bytes = std::move(bytes);
  return reply;
}

Reply Reply::failure(std::string_view message) {
  // Going through a JSON string value escapes quotes and control characters, so the body stays
  // valid JSON whatever the message holds.
  Reply reply = json_text(dump_json(nlohmann::json(std::string(message))));
  reply.ok = false;
  return reply;
}

}  // namespace palvix::bridge

/*
 * Turns a script message into a request for the bridge, and a reply into the script that settles
 * the page's call. The two answer ids are read before anything else, because without them nobody
 * can be told of a failure. Once they are known, a bad command or key becomes an error inside the
 * returned message, not a missing message.
 */
#include "host/bridge/message_transport.h"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/bridge/invoke_key_check.h"
#include "host/bridge/page_calls.h"
#include "host/bridge/payload_json.h"

namespace palvix::bridge {

namespace {

using nlohmann::json;

std::optional<std::uint32_t> id_field(const json& message, const char* name) {
  auto found = message.find(name);
  // The parser stores non-negative integers as unsigned, so -1, 1.5 and "7" are all refused here.
  if (found == message.end() || !found->is_number_unsigned()) return std::nullopt;
  auto value = found->get<std::uint64_t>();
  // Checked at 64 bits before narrowing, otherwise 4294967296 would wrap to id 0.
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

Error field_failure(std::string_view name) {
  return Error{"missing or malformed field " + std::string(name)};
}

Result<IncomingRequest> read_request(json& message, std::string_view origin) {
  IncomingRequest request;
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string() ||
      command->get_ref<const std::string&>().empty()) {
    return field_failure("cmd");
  }
  request.command = command->get<std::string>();

  auto key = message.find("invokeKey");
  if (key == message.end() || !key->is_string() ||
      !is_well_formed_invoke_key(key->get_ref<const std::string&>())) {
    return field_failure("invokeKey");
  }
  request.invoke_key = key->get<std::string>();
  // The origin comes from the caller's parameter, never from the message's own fields.
  request.origin = std::string(origin);

  auto options = message.find("options");
  // Options are optional: a missing or wrongly typed object is ignored, and header values that are
  // not strings are skipped without failing the request.
  if (options != message.end() && options->is_object()) {
    auto headers = options->find("headers");
    if (headers != options->end() && headers->is_object()) {
      for (const auto& [name, value] : headers->items()) {
        if (value.is_string()) request.headers.push_back({name, value.get<std::string>()});
      }
    }
  }

  request.body.kind = RequestBody::Kind::ParsedJson;
  auto payload = message.find("payload");
  // This moves the payload out of the caller's message, so nothing may read that field afterwards.
  // Without a payload, the body keeps its default value.
  if (payload != message.end()) request.body.parsed = std::move(*payload);
  return request;
}

std::string json_string(std::string_view text) {
  return dump_json(json(std::string(text)));
}

}  // namespace

std::optional<IpcMessage> read_ipc_message(std::string_view message_json, std::string_view origin) {
  auto parsed = parse_payload_json(message_json);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  json& message = *parsed;
  auto callback = id_field(message, "callback");
  auto error = id_field(message, "error");
  if (!callback || !error) return std::nullopt;
  return IpcMessage{*callback, *error, read_request(message, origin)};
}

std::string reply_script(std::uint32_t callback, std::uint32_t error, const Reply& reply) {
  std::uint32_t id = reply.ok ? callback : error;
  switch (reply.body) {
    case Reply::Body::Json:
      return run_callback_script(id, reply.text);
    case Reply::Body::Text:
      // Plain text has to become a quoted, escaped literal, since the script takes a JavaScript
      // expression; JSON text above already is one.
      return run_callback_script(id, json_string(reply.text));
    case Reply::Body::Bytes:
      break;
  }
  return run_callback_script(id, bytes_from_base64_expression(reply.bytes));
}

}  // namespace palvix::bridge

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/bridge/incoming_request.h"
#include "host/bridge/reply.h"

namespace palvix::bridge {

// The fallback transport: one JSON message through the web view's script message handler,
// {"cmd","callback","error","payload","options","invokeKey"}; answered by a page script.
inline constexpr std::string_view kMessageHandlerName = "palvixIpc";

// A message with the ids to answer to, and the request or why it could not be read.
struct IpcMessage {
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  Result<IncomingRequest> request;
};

// nullopt when the message names no ids to answer to. Extra headers come from
// "options"."headers" (an object of strings).
std::optional<IpcMessage> read_ipc_message(std::string_view message_json, std::string_view origin);

// The script that settles the page's call: runCallback(<callback or error id>, <value>).
std::string reply_script(std::uint32_t callback, std::uint32_t error, const Reply& reply);

}  // namespace palvix::bridge

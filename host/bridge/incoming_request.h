#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/web_message.h"
#include "host/bridge/request_body.h"

namespace palvix::bridge {

// One request as a transport read it, before the bridge routes it.
struct IncomingRequest {
  std::string command;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string invoke_key;
  std::string origin;
  std::vector<HttpHeader> headers;  // extra headers the command may read
  RequestBody body;
};

}  // namespace palvix::bridge

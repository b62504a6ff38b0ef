/*
 * Compares a request's Origin header with the main frame's origin, and answers a mismatch with a
 * failure response after logging it.
 */
#include "host/bridge/frame_gate.h"

#include <iostream>
#include <string>

#include "host/bridge/reply.h"
#include "host/bridge/scheme_transport.h"

namespace palvix::bridge {

std::optional<WebResponse> refuse_other_frames(const WebRequest& request,
                                               std::string_view main_frame_origin) {
  const auto origin = request.header(kOriginHeader);
  // A missing header is an empty optional, which never equals an origin, so it is refused too.
  if (origin == main_frame_origin) return std::nullopt;
  const std::string shown = origin ? dump_json(nlohmann::json(std::string(*origin))) : "none";
  std::cerr << "palvix: refused a bridge request from a frame of origin " + shown +
                   ": only the main frame may call the host\n"
            << std::flush;
  return scheme_response(
      Reply::failure("bridge requests are accepted only from the window's main frame"));
}

}  // namespace palvix::bridge

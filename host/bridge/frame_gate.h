#pragma once

#include <optional>
#include <string_view>

#include "base/web_message.h"

namespace palvix::bridge {

// WebKit does not tell the host which frame sent a bridge request, but it sets the Origin of
// every request itself. The main frame always shows the app's page; a request of any other
// origin comes from another frame (the preview, or whatever it loaded) and is refused before
// the bridge reads it. A frame of the app's own origin could reach the page's internals anyway,
// so the origin is all there is to tell frames apart by.
//
// nullopt when `request` may go on to the bridge; otherwise the answer that refuses it.
std::optional<WebResponse> refuse_other_frames(const WebRequest& request,
                                               std::string_view main_frame_origin);

}  // namespace palvix::bridge

#pragma once

#include <string_view>

#include "base/web_message.h"

namespace palvix::assets {

// The page the preview frame loads from its own origin (palvix::kPreviewFrameOrigin). The app's
// page hands it the active file with postMessage; it hands the file on to the host and shows it
// from there (commands::HandedPreviews), so neither the web view's PDF viewer nor anything a PDF
// makes it run shares an origin with the app's page. Every path the host does not answer itself
// answers this document.
WebResponse answer_preview_frame_request(std::string_view app_origin);

}  // namespace palvix::assets

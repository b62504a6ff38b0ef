#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/web_message.h"

namespace palvix::commands {

// Files the page hands over to be previewed, which have no path to be shown from (dropped or
// browsed ones). The preview frame's page, at "<frame origin>/<n>", puts the file to its own URL
// and then shows "<frame origin>/<n>/document", answered from here, so that the web view shows it
// like a file on disk: the window may show it in a web view of its own. Each file is held in an
// unlinked temporary file; the two latest are kept, as a frame replaced meanwhile may still be
// handing over its file. Any thread.
class HandedPreviews {
 public:
  // `temp_dir`: where the files are held; empty for the system's temporary folder.
  explicit HandedPreviews(std::string frame_origin, std::string temp_dir = "");

  // The answer to a put of a file (only from the frame origin's own documents) or to a request
  // for a document; nullopt for any other request of the frame scheme.
  std::optional<WebResponse> answer(const WebRequest& request);

 private:
  struct Held {
    std::string frame;  // "<n>"
    std::shared_ptr<FileBody> file;
  };

  WebResponse hold(const std::string& frame, const WebRequest& request);
  WebResponse show(const std::string& frame, const WebRequest& request) const;

  std::string frame_origin_;
  std::string temp_dir_;
  mutable std::mutex mutex_;
  std::deque<Held> held_;  // oldest first
};

}  // namespace palvix::commands

/*
 * Turns a download event into the JSON object sent to the page; the ordered JSON type keeps
 * "event" ahead of "data".
 */
#include "updater/download_event.h"

namespace palvix::updater {

nlohmann::ordered_json download_event_json(const DownloadEvent& event) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  switch (event.kind) {
    case DownloadEvent::Kind::kStarted: {
      out["event"] = "Started";
      nlohmann::ordered_json data = nlohmann::ordered_json::object();
      // An unknown length is written as an explicit null, so the key is present in every Started
      // event.
      data["contentLength"] = event.content_length ? nlohmann::ordered_json(*event.content_length)
                                                   : nlohmann::ordered_json();
      out["data"] = std::move(data);
      break;
    }
    case DownloadEvent::Kind::kProgress:
      out["event"] = "Progress";
      out["data"] = {{"chunkLength", event.chunk_length}};
      break;
    case DownloadEvent::Kind::kFinished:
      out["event"] = "Finished";
      break;
  }
  return out;
}

}  // namespace palvix::updater

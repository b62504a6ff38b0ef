#include "updater/bounded_body.h"

#include "updater/header_list.h"

namespace palvix::updater {

HttpResponseHandlers BoundedBody::handlers() {
  HttpResponseHandlers handlers;
  handlers.on_head = [this](const HttpResponseHead& head) {
    status_ = head.status;
    reason_ = head.reason;
    if (!success() || status_ == 204) return false;
    content_length_ = content_length_of(head.headers);
    too_large_ = content_length_ && *content_length_ > limit_;
    return !too_large_;
  };
  handlers.on_chunk = [this](std::span<const std::uint8_t> chunk) {
    if (chunk.size() > limit_ - bytes_.size()) {
      too_large_ = true;
      return false;
    }
    if (observer_) observer_(chunk);
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
    return true;
  };
  return handlers;
}

}  // namespace palvix::updater

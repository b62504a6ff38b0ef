#pragma once

#include "base/shared_bytes_store.h"
#include "base/web_message.h"

namespace palvix::bridge {

// The bridge scheme's side of the shared-memory route (see scheme_transport.h for the headers).

// An upload the page copied into shared memory becomes the request's attachment area, as if it
// had come in the body. An unknown or used token brings no bytes, so the attachment references
// fail as out of range. The token header is removed either way.
void take_shared_upload(WebRequest& request, SharedBytesStore& store);

// Whether the page asked for large answers by the shared-memory route.
bool wants_shared_download(const WebRequest& request);

// A large answer body, bytes or JSON text alike, goes into shared memory and the page gets a
// ticket {"token", "length", "type"}; anything else, or when no shared memory can be had, is
// answered as it is.
WebResponse offer_shared_download(WebResponse response, SharedBytesStore& store);

}  // namespace palvix::bridge

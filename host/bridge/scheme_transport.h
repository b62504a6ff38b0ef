#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"
#include "base/web_message.h"
#include "host/bridge/incoming_request.h"
#include "host/bridge/reply.h"

namespace palvix::bridge {

// The primary transport: the page POSTs to <bridge
// scheme>://localhost/<encodeURIComponent(command)> (the bridge scheme is palvix::kBridgeScheme).

inline constexpr std::string_view kCallbackHeader = "Palvix-Callback";
inline constexpr std::string_view kErrorHeader = "Palvix-Error";
inline constexpr std::string_view kInvokeKeyHeader = "Palvix-Invoke-Key";
inline constexpr std::string_view kOriginHeader = "Origin";
inline constexpr std::string_view kContentTypeHeader = "Content-Type";
inline constexpr std::string_view kJsonLengthHeader = "Palvix-Json-Length";
inline constexpr std::string_view kResponseHeader = "Palvix-Response";

inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kBytesContentType = "application/octet-stream";
inline constexpr std::string_view kMixedContentType = "application/vnd.palvix.mixed";
inline constexpr std::string_view kTextContentType = "text/plain";

// The shared-memory route of the page extension (host/shell/gtk/page_extension/). A page that
// has it sends kBytesRouteHeader: kSharedMemoryRoute, and a large answer then comes as
// kSharedBytesContentType, a JSON object {"token", "length", "type"} naming the region that
// holds the body and the body's own content type.
// An upload copied into a region is named by kAttachmentTokenHeader; its bytes are the
// attachment area of a mixed request whose body holds only the JSON text.
inline constexpr std::string_view kBytesRouteHeader = "Palvix-Bytes-Route";
inline constexpr std::string_view kSharedMemoryRoute = "shared-memory";
inline constexpr std::string_view kAttachmentTokenHeader = "Palvix-Attachment-Token";
inline constexpr std::string_view kSharedBytesContentType = "application/vnd.palvix.shared-bytes";
// Below this a fetch body is about as fast as the region's round trip; the page's script gets
// the same figure.
inline constexpr std::size_t kSmallestSharedTransfer = 64 * 1024;

// Answer to an OPTIONS request: any origin may call with any header.
WebResponse preflight_response();
// Answer to any method other than POST and OPTIONS: 405.
WebResponse method_not_allowed_response();

// Reads the command, ids, key, origin and body of a POST. A missing or malformed header or an
// unknown content type fails with a text naming it.
Result<IncomingRequest> read_scheme_request(WebRequest request);

// The answer as the page's fetch reads it.
WebResponse scheme_response(Reply reply);

// "scheme://host[:port]" or "null".
bool is_well_formed_origin(std::string_view origin);

}  // namespace palvix::bridge

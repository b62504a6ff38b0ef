/*
 * Turns one request URI into a complete response: request_path reduces it to a path, resolve_asset
 * finds the bytes and their type, and a failed lookup becomes a plain-text error.
 */
#include "host/assets/app_scheme.h"

#include "host/assets/asset_resolver.h"

namespace palvix::assets {

WebResponse answer_app_request(const AssetTable& table, std::string_view window_origin,
                               std::string_view uri) {
  WebResponse response;
  // Added before the lookup so that the error response carries it too.
  response.add_header("Access-Control-Allow-Origin", std::string(window_origin));
  auto answer = resolve_asset(table, request_path(uri, window_origin));
  if (!answer) {
    response.status = 500;
    response.add_header("Content-Type", "text/plain");
    const auto& text = answer.error().message;
    response.body.assign(text.begin(), text.end());
    return response;
  }
  response.add_header("Content-Type", answer->mime_type);
  if (answer->content_security_policy) {
    response.add_header("Content-Security-Policy", *answer->content_security_policy);
  }
  response.body = std::move(answer->bytes);
  return response;
}

}  // namespace palvix::assets

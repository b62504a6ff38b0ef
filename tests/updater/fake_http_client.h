/*
 * Plays a web server from memory: `get` looks the URL up in a table and hands the head and then
 * the body chunks to the caller's handlers. Tests fill `responses` before the call and read
 * `requests` after it.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "updater/http_client.h"

namespace palvix::updater::testing {

struct FakeResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> chunks;
  std::optional<HttpFailure> failure;  // instead of any answer
};

// Answers by URL from a table and records every request; unknown URLs fail to connect.
class FakeHttpClient : public HttpClient {
 public:
  std::map<std::string, FakeResponse> responses;
  std::vector<HttpRequest> requests;

  std::optional<HttpFailure> get(const HttpRequest& request,
                                 const HttpResponseHandlers& handlers) override {
    // Recorded first, so requests that then fail are counted too.
    requests.push_back(request);
    auto it = responses.find(request.url);
    if (it == responses.end()) {
      return HttpFailure{HttpFailureStage::kRequest, "connection refused: " + request.url};
    }
    const FakeResponse& response = it->second;
    if (response.failure) return response.failure;
    HttpResponseHead head{response.status, response.reason, {}};
    for (const auto& [name, value] : response.headers) (void)head.headers.append(name, value);
    // A handler that returns false ends the transfer early. That is the caller's choice and no
    // failure, so the result is empty, as it is for an error status such as 404.
    if (!handlers.on_head(head)) return std::nullopt;
    for (const auto& chunk : response.chunks) {
      // The span points into the stored chunk and is no copy.
      if (!handlers.on_chunk(std::span<const std::uint8_t>(
              reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()))) {
        break;
      }
    }
    return std::nullopt;
  }
};

// Status 200 with the whole body in one chunk.
inline FakeResponse json_response(std::string body) {
  FakeResponse response;
  response.chunks = {std::move(body)};
  return response;
}

// Has no chunks, so on_chunk is not called.
inline FakeResponse status_response(int status, std::string reason) {
  FakeResponse response;
  response.status = status;
  response.reason = std::move(reason);
  return response;
}

}  // namespace palvix::updater::testing

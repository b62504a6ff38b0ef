#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "updater/header_list.h"

namespace palvix::updater {

// Sent with every update request (check and download alike).
inline constexpr const char* kUpdaterUserAgent = "palvix-updater/0.1.0";

// Gives up a transfer that moves fewer than `bytes_per_second` for `time`.
struct StallLimit {
  std::uint32_t bytes_per_second = 0;
  std::chrono::seconds time{0};
};

struct HttpRequest {
  std::string url;
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<StallLimit> stall_limit;
  // The URL and every redirect must be https; a redirect elsewhere fails the request.
  bool https_only = false;
  std::optional<std::string> proxy;  // for every scheme; none means no proxy at all
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

struct HttpResponseHead {
  int status = 0;
  std::string reason;  // the status line's reason phrase, e.g. "Not Found"
  HeaderList headers;
};

struct HttpResponseHandlers {
  // Called once before any body chunk; returning false stops without reading the body.
  std::function<bool(const HttpResponseHead&)> on_head;
  // Returning false stops reading the rest of the body.
  std::function<bool(std::span<const std::uint8_t>)> on_chunk;
};

enum class HttpFailureStage {
  kSetup,    // the client could not be prepared
  kRequest,  // connection, TLS, time limit, before a response head arrived
  kBody,     // while reading the body
};

struct HttpFailure {
  HttpFailureStage stage;
  std::string message;
};

// One GET request at a time; implementations must be usable from any thread.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Returns nothing on success, including when a handler chose to stop.
  virtual std::optional<HttpFailure> get(const HttpRequest& request,
                                         const HttpResponseHandlers& handlers) = 0;
};

}  // namespace palvix::updater

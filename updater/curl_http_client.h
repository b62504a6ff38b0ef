#pragma once

#include <optional>
#include <string>

#include "updater/http_client.h"

namespace palvix::updater {

// HTTP over libcurl with the system trust store. Never reads proxy settings from the
// environment: only HttpRequest::proxy applies.
class CurlHttpClient : public HttpClient {
 public:
  struct Options {
    // Extra CA bundle to trust instead of the system store (tests use a throwaway CA).
    std::optional<std::string> ca_file;
  };

  CurlHttpClient();
  explicit CurlHttpClient(Options options);

  std::optional<HttpFailure> get(const HttpRequest& request,
                                 const HttpResponseHandlers& handlers) override;

 private:
  Options options_;
};

}  // namespace palvix::updater

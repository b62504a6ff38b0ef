/*
 * Wraps libcurl's URL parser, handing back owned strings so that callers never manage curl memory;
 * any scheme is let through, which leaves the https decision to them.
 */
#include "updater/url_text.h"

#include <curl/curl.h>

#include <memory>

namespace palvix::updater {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return Error{"out of memory"};
  // curl needs a terminated string, which a string_view does not promise.
  const std::string input(text);
  // Non-ASCII and spaces are percent-encoded on the way in, as a URL parser does.
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, input.c_str(),
                              CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return Error{curl_url_strerror(rc)};
  char* out = nullptr;
  rc = curl_url_get(url.get(), CURLUPART_URL, &out, 0);
  if (rc != CURLUE_OK) return Error{curl_url_strerror(rc)};
  // curl allocated `out`, so it is copied before curl_free releases it.
  ParsedUrl parsed{out, ""};
  curl_free(out);
  char* scheme = nullptr;
  rc = curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
  if (rc != CURLUE_OK) return Error{curl_url_strerror(rc)};
  parsed.scheme = scheme;
  curl_free(scheme);
  return parsed;
}

}  // namespace palvix::updater

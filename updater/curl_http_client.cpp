/*
 * Performs one blocking GET through libcurl and passes the response to the caller's handlers. Each
 * call builds its own easy handle, header list and Transfer; libcurl then calls on_header_line and
 * on_body_data, which share that Transfer. Headers are collected until the first body data
 * arrives, or until the transfer ends without any, and only then is the head handed over. A
 * handler that stops the transfer makes libcurl report a write error, which get turns back into
 * success.
 */
#include "updater/curl_http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "updater/updater_settings.h"

namespace palvix::updater {
namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Line breaks are cut only from the end, where libcurl leaves the CR LF of each header line.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// State shared by both callbacks during one get call. It lives on that call's stack and handlers
// points at the caller's object, so neither may be used after get returns.
struct Transfer {
  const HttpResponseHandlers* handlers = nullptr;
  HttpResponseHead head;
  bool head_delivered = false;
  // Tells a stop chosen by a handler from a write error of another cause; both reach get as
  // CURLE_WRITE_ERROR.
  bool stopped = false;

  void deliver_head() {
    if (head_delivered) return;
    // Set before the handler runs, so on_head is called at most once.
    head_delivered = true;
    if (handlers->on_head && !handlers->on_head(head)) stopped = true;
  }
};

// Every response (redirects and interim answers included) starts with a status line; the last
// one seen before the body is the one reported.
size_t on_header_line(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(buffer, size * count);
  if (line.starts_with("HTTP/")) {
    // Starting afresh drops the status and headers of an earlier redirect or interim answer.
    transfer->head = HttpResponseHead{};
    const std::size_t first_space = line.find(' ');
    if (first_space != std::string_view::npos) {
      std::string_view rest = line.substr(first_space + 1);
      int status = 0;
      std::size_t i = 0;
      // At most three digits are read. "HTTP/1.1 404 Not Found" gives status 404 with " Not Found"
      // left over, which trim turns into the reason.
      for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        status = status * 10 + (rest[i] - '0');
      }
      transfer->head.status = status;
      transfer->head.reason = std::string(trim(rest.substr(i)));
    }
    // libcurl aborts the transfer unless a callback returns the full length it was given.
    return line.size();
  }
  // The blank line that ends the headers has no colon and falls through.
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    // A malformed response header is skipped rather than failing the transfer.
    (void)transfer->head.headers.append(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return line.size();
}

size_t on_body_data(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->deliver_head();
  if (transfer->stopped) return 0;  // makes curl end the transfer
  const size_t length = size * count;
  if (transfer->handlers->on_chunk && !transfer->handlers->on_chunk(std::span<const std::uint8_t>(
                                          reinterpret_cast<const std::uint8_t*>(data), length))) {
    // Must be set along with the short return, or get would report a failure.
    transfer->stopped = true;
    return 0;
  }
  return length;
}

void init_curl_once() {
  static std::once_flag once;
  // Clients may be created on several threads at once; call_once lets one run the global setup
  // while the others wait for it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options) : options_(std::move(options)) {
  init_curl_once();
}

std::optional<HttpFailure> CurlHttpClient::get(const HttpRequest& request,
                                               const HttpResponseHandlers& handlers) {
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return HttpFailure{HttpFailureStage::kSetup, "failed to create the HTTP client"};
  CURL* c = curl.get();

  std::unique_ptr<curl_slist, ListDeleter> header_list;
  for (const auto& [name, value] : request.headers.entries()) {
    // "Name;" is curl's way of sending a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // On failure curl_slist_append returns null and leaves the old list intact, still owned by
    // header_list. On success the result may be the same head as before, so the old pointer is
    // released first; a plain reset would free the list just extended.
    curl_slist* appended = curl_slist_append(header_list.get(), line.c_str());
    if (!appended) return HttpFailure{HttpFailureStage::kSetup, "out of memory"};
    header_list.release();
    header_list.reset(appended);
  }

  Transfer transfer;
  transfer.handlers = &handlers;
  char error_buffer[CURL_ERROR_SIZE] = {0};

  CURLcode setup = CURLE_OK;
  // Keeps the first error and skips the options after it, so one check of setup below covers them
  // all.
  auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(c, option, value);
  };
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_HTTPGET, 1L);
  // HTTP/1.1 so that every status line carries a reason phrase.
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_USERAGENT, kUpdaterUserAgent);
  set(CURLOPT_HTTPHEADER, header_list.get());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, error_buffer);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  // The same list governs the first URL and the redirects, so with https_only a redirect to http
  // ends in CURLE_UNSUPPORTED_PROTOCOL.
  const char* protocols = request.https_only ? "https" : "http,https";
  set(CURLOPT_PROTOCOLS_STR, protocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // An explicit empty proxy and no-proxy list keep *_proxy environment variables out.
  set(CURLOPT_PROXY, request.proxy ? request.proxy->c_str() : "");
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_SSL_VERIFYPEER, request.accept_invalid_certs ? 0L : 1L);
  set(CURLOPT_SSL_VERIFYHOST,
      request.accept_invalid_certs || request.accept_invalid_hostnames ? 0L : 2L);
  if (options_.ca_file) set(CURLOPT_CAINFO, options_.ca_file->c_str());
  if (request.timeout) set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  if (request.connect_timeout) {
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout->count()));
  }
  // libcurl needs both values: the transfer is given up when its speed stays below the limit for
  // the whole time.
  if (request.stall_limit) {
    set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.stall_limit->bytes_per_second));
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_limit->time.count()));
  }
  set(CURLOPT_HEADERFUNCTION, on_header_line);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_WRITEFUNCTION, on_body_data);
  set(CURLOPT_WRITEDATA, &transfer);
  if (setup != CURLE_OK) {
    return HttpFailure{HttpFailureStage::kSetup,
                       std::string("builder error: ") + curl_easy_strerror(setup)};
  }

  const CURLcode result = curl_easy_perform(c);
  if (result == CURLE_OK) {
    transfer.deliver_head();  // a response without a body
    return std::nullopt;
  }
  // Without the stopped flag a write error is a genuine failure and goes on to the reporting
  // below.
  if (result == CURLE_WRITE_ERROR && transfer.stopped) return std::nullopt;

  // With an https URL, a refused protocol can only come from a redirect.
  const bool refused_redirect = result == CURLE_UNSUPPORTED_PROTOCOL && request.https_only &&
                                request.url.starts_with("https:");
  // The most specific text wins: the redirect message, then libcurl's detail for this transfer,
  // then its general text for the code.
  const std::string detail = refused_redirect  ? kInsecureRedirectMessage
                             : error_buffer[0] ? error_buffer
                                               : curl_easy_strerror(result);
  // The head is delivered with the first body data, so a failure before that counts as a request
  // failure even if header lines had arrived.
  if (transfer.head_delivered) {
    return HttpFailure{HttpFailureStage::kBody, "error decoding response body: " + detail};
  }
  return HttpFailure{HttpFailureStage::kRequest,
                     "error sending request for url (" + request.url + "): " + detail};
}

}  // namespace palvix::updater

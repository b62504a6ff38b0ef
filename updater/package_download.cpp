#include "updater/package_download.h"

#include <strings.h>

#include "updater/minisign_verifier.h"

namespace palvix::updater {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

Result<PackageBytes> download_package(const Update& update, const DownloadOptions& options,
                                      HttpClient& http, const DownloadEventSink& on_event) {
  HttpRequest request;
  request.url = update.download_url;
  request.headers = update.headers;
  for (const auto& [name, value] : options.headers) {
    if (auto s = request.headers.append(name, value); !s) return s.error();
  }
  if (!request.headers.contains("Accept")) {
    (void)request.headers.set("Accept", "application/octet-stream");
  }
  request.timeout = options.timeout ? options.timeout : update.download_timeout;
  request.proxy = update.proxy;
  request.accept_invalid_certs = update.settings.dangerous_accept_invalid_certs;
  request.accept_invalid_hostnames = update.settings.dangerous_accept_invalid_hostnames;

  auto send = [&](const DownloadEvent& event) {
    if (on_event) on_event(event);
  };

  std::optional<Error> status_error;
  std::optional<std::uint64_t> content_length;
  bool started = false;
  PackageBytes package;

  HttpResponseHandlers handlers;
  handlers.on_head = [&](const HttpResponseHead& head) {
    if (head.status < 200 || head.status > 299) {
      status_error = Error{"`Download request failed with status: " + std::to_string(head.status) +
                           (head.reason.empty() ? "" : " " + head.reason) + "`"};
      return false;
    }
    for (const auto& [name, value] : head.headers.entries()) {
      if (name.size() == 14 && strncasecmp(name.c_str(), "Content-Length", 14) == 0) {
        content_length = parse_content_length(value);
      }
    }
    return true;
  };
  handlers.on_chunk = [&](std::span<const std::uint8_t> chunk) {
    if (!started) {
      started = true;
      send(DownloadEvent::started(content_length));
    }
    send(DownloadEvent::progress(chunk.size()));
    package.insert(package.end(), chunk.begin(), chunk.end());
  };

  if (auto failure = http.get(request, handlers)) return Error{failure->message};
  if (status_error) return *status_error;
  send(DownloadEvent::finished());
  return package;
}

Status verify_package(const Update& update, std::span<const std::uint8_t> package) {
  return verify_minisign(package, update.settings.pubkey, update.signature);
}

Result<PackageBytes> download_and_verify(const Update& update, const DownloadOptions& options,
                                         HttpClient& http, const DownloadEventSink& on_event) {
  auto package = download_package(update, options, http, on_event);
  if (!package) return package;
  if (auto s = verify_package(update, *package); !s) return s.error();
  return package;
}

}  // namespace palvix::updater

#include "updater/package_download.h"

#include "updater/minisign_verifier.h"

namespace palvix::updater {

Result<PackageBytes> download_package(const Update& update, const DownloadOptions& options,
                                      HttpClient& http, const DownloadEventSink& on_event) {
  if (auto s = require_secure_url(update.download_url, update.settings, kInsecurePackageUrlMessage);
      !s) {
    return s.error();
  }
  HttpRequest request;
  request.url = update.download_url;
  request.headers = update.headers;
  for (const auto& [name, value] : options.headers) {
    if (auto s = request.headers.append(name, value); !s) return s.error();
  }
  if (!request.headers.contains("Accept")) {
    (void)request.headers.set("Accept", "application/octet-stream");
  }
  const TransferLimits& limits = update.settings.limits;
  request.timeout = options.timeout ? options.timeout : update.download_timeout;
  request.connect_timeout = limits.connect_timeout;
  request.stall_limit = StallLimit{limits.stall_bytes_per_second, limits.stall_time};
  request.https_only = https_only(update.settings);
  request.proxy = update.proxy;
  request.accept_invalid_certs = update.settings.dangerous_accept_invalid_certs;
  request.accept_invalid_hostnames = update.settings.dangerous_accept_invalid_hostnames;

  auto send = [&](const DownloadEvent& event) {
    if (on_event) on_event(event);
  };

  std::optional<Error> status_error;
  std::optional<std::uint64_t> content_length;
  bool started = false;
  bool too_large = false;
  PackageBytes package;

  HttpResponseHandlers handlers;
  handlers.on_head = [&](const HttpResponseHead& head) {
    if (head.status < 200 || head.status > 299) {
      status_error = Error{"`Download request failed with status: " + std::to_string(head.status) +
                           (head.reason.empty() ? "" : " " + head.reason) + "`"};
      return false;
    }
    content_length = content_length_of(head.headers);
    too_large = content_length && *content_length > limits.max_package_bytes;
    return !too_large;
  };
  handlers.on_chunk = [&](std::span<const std::uint8_t> chunk) {
    if (chunk.size() > limits.max_package_bytes - package.size()) {
      too_large = true;
      return false;
    }
    if (!started) {
      started = true;
      send(DownloadEvent::started(content_length));
    }
    send(DownloadEvent::progress(chunk.size()));
    package.insert(package.end(), chunk.begin(), chunk.end());
    return true;
  };

  if (auto failure = http.get(request, handlers)) return Error{failure->message};
  if (status_error) return *status_error;
  if (too_large) return Error{package_too_large_message(limits.max_package_bytes)};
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

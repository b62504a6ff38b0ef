/*
 * Fetches an update package over HTTP into memory and decides whether it may be used. The stored
 * update supplies the URL, headers, limits and public key, while the options add headers and can
 * replace the timeout. Bytes pass from the client through a size-bounded body that reports
 * progress chunk by chunk. The finished buffer is then checked for its signature first, and for
 * release, platform and version after that. A caller of download_package alone holds unverified
 * bytes and must run verify_package before using them.
 */
#include "updater/package_download.h"

#include <utility>

#include "updater/bounded_body.h"
#include "updater/minisign_verifier.h"
#include "updater/signed_release.h"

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
  // The default is set only after both header sources are merged, so an Accept from the update or
  // from the options wins.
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

  bool started = false;
  // The callback refers to the body it is being passed to. That works because it first runs during
  // http.get, when the body is fully constructed and can tell its content length.
  BoundedBody body(limits.max_package_bytes, [&](std::span<const std::uint8_t> chunk) {
    if (!started) {
      started = true;
      send(DownloadEvent::started(body.content_length()));
    }
    send(DownloadEvent::progress(chunk.size()));
  });
  if (auto failure = http.get(request, body.handlers())) return Error{failure->message};
  if (!body.success()) {
    return Error{"`Download request failed with status: " + std::to_string(body.status()) +
                 (body.reason().empty() ? "" : " " + body.reason()) + "`"};
  }
  // Tested before Finished is sent, so a listener never sees Finished for a package that is
  // refused for its size.
  if (body.too_large()) return Error{package_too_large_message(limits.max_package_bytes)};
  send(DownloadEvent::finished());
  return std::move(body.bytes());
}

Status verify_package(const Update& update, std::span<const std::uint8_t> package) {
  // The comment is read only once the signature holds over these exact bytes; the release check
  // below relies on its text.
  auto comment = verified_trusted_comment(package, update.settings.pubkey, update.signature);
  if (!comment) return comment.error();
  auto running = SemVer::parse(update.current_version);
  if (!running) return running.error();
  auto offered = SemVer::parse(update.version);
  if (!offered) return offered.error();
  return check_signed_release(*comment, {.running = std::move(*running),
                                         .platform = Platform::current(),
                                         .offered = std::move(*offered),
                                         .allow_downgrades = update.allow_downgrades});
}

Result<PackageBytes> download_and_verify(const Update& update, const DownloadOptions& options,
                                         HttpClient& http, const DownloadEventSink& on_event) {
  auto package = download_package(update, options, http, on_event);
  if (!package) return package;
  if (auto s = verify_package(update, *package); !s) return s.error();
  return package;
}

}  // namespace palvix::updater

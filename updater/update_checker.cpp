/*
 * Looks for a release to offer and packs it into an Update for the later download.
 * check_for_update validates the options, works out where the application is installed, and lets
 * fetch_manifest try the endpoints. It then picks this machine's download and compares versions.
 * An empty optional means that nothing is offered; problems come back as errors.
 */
#include "updater/update_checker.h"

#include "updater/bounded_body.h"
#include "updater/bundle_location.h"
#include "updater/endpoint_url.h"
#include "updater/executable_path.h"
#include "updater/url_text.h"

namespace palvix::updater {
namespace {

std::string quoted_key_list(const std::vector<std::string>& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ", ";
    out += "\"" + keys[i] + "\"";
  }
  return out + "]";
}

// The manifest one endpoint answered with, as decoded and as sent.
struct FetchedManifest {
  ReleaseManifest manifest;
  // The whole parsed document, including keys the decoder skips.
  nlohmann::ordered_json raw;
};

// Asks the endpoints in order until one answers with a valid manifest. A request that fails
// before an answer, a status outside 200-299 and an invalid manifest pass on to the next
// endpoint; 204 (nothing offered), a body that is not JSON or too large, and a failure while
// reading end the check.
Result<std::optional<FetchedManifest>> fetch_manifest(
    const CheckEnvironment& environment, const CheckOptions& options, const HeaderList& headers,
    const std::optional<std::string>& proxy, const EndpointValues& values, HttpClient& http) {
  const TransferLimits& limits = environment.settings.limits;
  // Holds the latest failure that let the loop go on. It is returned only if no endpoint settles
  // the check, so a later valid manifest hides earlier failures.
  std::optional<Error> last_error;
  for (const std::string& endpoint : environment.settings.endpoints) {
    auto url = fill_endpoint_url(endpoint, values);
    // An endpoint that cannot be filled in ends the check at once; later endpoints are not tried.
    if (!url) return url.error();

    HttpRequest request;
    request.url = *url;
    request.headers = headers;
    request.timeout = options.timeout.value_or(limits.check_timeout);
    request.connect_timeout = limits.connect_timeout;
    request.stall_limit = StallLimit{limits.stall_bytes_per_second, limits.stall_time};
    request.https_only = https_only(environment.settings);
    request.proxy = proxy;
    request.accept_invalid_certs = environment.settings.dangerous_accept_invalid_certs;
    request.accept_invalid_hostnames = environment.settings.dangerous_accept_invalid_hostnames;

    // Created anew for each endpoint, so nothing from a failed answer carries over into the next
    // one.
    BoundedBody body(limits.max_manifest_bytes);
    if (auto failure = http.get(request, body.handlers())) {
      if (failure->stage == HttpFailureStage::kRequest) {
        last_error = Error{failure->message};
        continue;
      }
      return Error{failure->message};
    }
    // Like a body that is not JSON, an oversized one ends the whole check.
    if (body.too_large()) return Error{manifest_too_large_message(limits.max_manifest_bytes)};
    // Leaves `last_error` as it was: if one endpoint fails to connect and the next answers 500,
    // the connection error is reported. If all of them answer 500, the general message below is
    // used.
    if (!body.success()) continue;
    // This must come before parsing, because a 204 answer has no body and would fail as invalid
    // JSON.
    if (body.status() == 204) return std::optional<FetchedManifest>();

    nlohmann::ordered_json document;
    try {
      document = nlohmann::ordered_json::parse(body.bytes());
    } catch (const nlohmann::json::exception& e) {
      return Error{std::string("error decoding response body: ") + e.what()};
    }
    auto decoded = decode_release_manifest(document);
    if (!decoded) {
      last_error = decoded.error();
      continue;
    }
    // The decoded manifest owns copies of its strings, so the document can be moved out
    // afterwards.
    return std::optional<FetchedManifest>(
        FetchedManifest{std::move(*decoded), std::move(document)});
  }
  if (last_error) return *last_error;
  return Error{kNoValidReleaseMessage};
}

}  // namespace

// Returns a copy of the entry, so the caller may move its strings out without changing the
// manifest.
Result<PlatformEntry> choose_platform_entry(const ReleaseManifest& manifest,
                                            const std::optional<std::string>& target,
                                            const Platform& platform) {
  if (!manifest.platforms) {
    // The decoder refuses a manifest that lacks both `platforms` and either of these fields, so
    // the empty defaults matter only for manifests built in another way.
    return PlatformEntry{manifest.url.value_or(""), manifest.signature.value_or("")};
  }
  // An explicit target is final: if its key is missing, the fallback keys are not tried.
  if (target) {
    if (const PlatformEntry* entry = manifest.find_platform(*target)) return *entry;
    return Error{"the platform `" + *target + "` was not found in the response `platforms` object"};
  }
  const std::vector<std::string> keys = platform.fallback_keys();
  // The order of the fallback keys is the order of preference; the first one present wins,
  // wherever it stands in the manifest.
  for (const std::string& key : keys) {
    if (const PlatformEntry* entry = manifest.find_platform(key)) return *entry;
  }
  return Error{"None of the fallback platforms `" + quoted_key_list(keys) +
               "` were found in the response `platforms` object"};
}

bool should_offer(const SemVer& current, const SemVer& offered, bool allow_downgrades) {
  return allow_downgrades ? offered != current : offered > current;
}

// Header, proxy, endpoint and install-path problems are all reported before the first request is
// sent.
Result<std::optional<Update>> check_for_update(const CheckEnvironment& environment,
                                               const CheckOptions& options, HttpClient& http) {
  HeaderList headers;
  for (const auto& [name, value] : options.headers) {
    if (auto s = headers.set(name, value); !s) return s.error();
  }
  std::optional<std::string> proxy;
  if (options.proxy) {
    auto url = parse_url(*options.proxy);
    if (!url) return url.error();
    proxy = url->text;
  }

  if (environment.settings.endpoints.empty()) return Error{kNoEndpointsMessage};

  auto executable =
      environment.executable_path ? environment.executable_path() : current_executable_path();
  if (!executable) return executable.error();
  auto bundle_location = bundle_location_for(*executable);
  if (!bundle_location) return bundle_location.error();

  // A separate copy, so that the default Accept header is sent with the check only and `headers`
  // reaches the Update as the caller gave it. An Accept header from the caller is kept.
  HeaderList check_headers = headers;
  if (!check_headers.contains("Accept")) (void)check_headers.set("Accept", "application/json");
  // This default fills the endpoint URL and Update::target. The platform choice below receives
  // options.target itself, because passing the default would look like an explicit target and
  // switch off the fallback keys.
  const std::string target = options.target.value_or(environment.platform.os);
  const EndpointValues values{percent_encode_version(environment.current_version.to_string()),
                              target, environment.platform.arch, environment.platform.bundle_type};

  auto fetched = fetch_manifest(environment, options, check_headers, proxy, values, http);
  if (!fetched) return fetched.error();
  // The outer result carries failure and the inner optional carries "nothing offered", so both
  // must be tested before the manifest is used.
  if (!*fetched) return std::optional<Update>();
  ReleaseManifest& manifest = (*fetched)->manifest;

  // A manifest with nothing for this machine is an error even when it would not be offered.
  auto entry = choose_platform_entry(manifest, options.target, environment.platform);
  if (!entry) return entry.error();
  if (!should_offer(environment.current_version, manifest.version, options.allow_downgrades)) {
    return std::optional<Update>();
  }

  Update update;
  update.current_version = environment.current_version.to_string();
  update.version = manifest.version.to_string();
  update.date = manifest.pub_date;
  update.body = manifest.notes;
  // Moving the raw document leaves `manifest` intact, since the two share no data.
  update.raw_json = std::move((*fetched)->raw);
  update.target = target;
  update.download_url = std::move(entry->url);
  update.signature = std::move(entry->signature);
  update.bundle_location = std::move(*bundle_location);
  // `headers` and `proxy` can be moved because the requests are finished and used their own
  // copies.
  update.headers = std::move(headers);
  update.proxy = std::move(proxy);
  update.settings = environment.settings;
  update.allow_downgrades = options.allow_downgrades;
  return std::optional<Update>(std::move(update));
}

}  // namespace palvix::updater

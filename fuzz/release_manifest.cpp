// The release manifest an update endpoint answers with: JSON through version comparison, date
// and URL handling, and the summary the page gets. The parsers it rests on are also driven on
// their own, which reaches their corners sooner.
//   byte 0, low two bits: 0 the whole check on the rest as the endpoint's answer (bit 2 allows
//   downgrades, bit 3 asks for the target "linux-x86_64"); 1 a version, 2 a date, 3 a URL.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "updater/endpoint_url.h"
#include "updater/http_client.h"
#include "updater/rfc3339.h"
#include "updater/semver.h"
#include "updater/update_checker.h"
#include "updater/update_data.h"
#include "updater/url_text.h"

namespace {

using namespace palvix;
using namespace palvix::updater;

constexpr std::string_view kEndpoint =
    "https://updates.example.com/{{target}}/{{arch}}/{{current_version}}";

// Answers every request with one body.
class AnsweringClient final : public HttpClient {
 public:
  explicit AnsweringClient(std::string_view body) : body_(body) {}

  std::optional<HttpFailure> get(const HttpRequest&,
                                 const HttpResponseHandlers& handlers) override {
    if (!handlers.on_head(HttpResponseHead{200, "OK", {}})) return std::nullopt;
    handlers.on_chunk({reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()});
    return std::nullopt;
  }

 private:
  std::string_view body_;
};

void check_manifest(std::string_view body, std::uint8_t flags) {
  CheckEnvironment environment;
  environment.settings.endpoints = {std::string(kEndpoint)};
  environment.current_version = *SemVer::parse("1.4.0");
  environment.platform = Platform{"linux", "x86_64", "app"};
  environment.executable_path = [] { return Result<std::filesystem::path>("/opt/palvix/palvix"); };
  CheckOptions options;
  options.allow_downgrades = (flags & 4) != 0;
  if (flags & 8) options.target = "linux-x86_64";

  AnsweringClient client(body);
  auto found = check_for_update(environment, options, client);
  if (!found || !*found) return;
  const Update& update = **found;
  const auto offered = SemVer::parse(update.version);
  FUZZ_CHECK(offered);
  FUZZ_CHECK(options.allow_downgrades ? *offered != environment.current_version
                                      : *offered > environment.current_version);
  FUZZ_CHECK(update.bundle_location == "/opt/palvix");
  auto data = make_update_data(update);
  if (!data) return;
  (void)update_data_json(7, *data).dump();
}

void check_version(std::string_view text) {
  auto version = SemVer::parse(text);
  if (!version) return;
  const std::string written = version->to_string();
  auto again = SemVer::parse(written);
  FUZZ_CHECK(again && *again == *version && again->to_string() == written);
  // A total order: equal only to itself, and "v < w" exactly when "w > v".
  const SemVer bumped{version->major, version->minor, version->patch, "", ""};
  FUZZ_CHECK((*version <=> *version) == std::strong_ordering::equal);
  FUZZ_CHECK((*version < bumped) == (bumped > *version));
  if (!version->pre_release.empty()) FUZZ_CHECK(*version < bumped);
}

void check_date(std::string_view text) {
  auto date = parse_rfc3339(text);
  if (!date) return;
  FUZZ_CHECK(date->month >= 1 && date->month <= 12 && date->day >= 1 && date->day <= 31);
  FUZZ_CHECK(date->nanosecond < 1000000000u);
  auto written = format_rfc3339(*date);
  FUZZ_CHECK(written);
  auto again = parse_rfc3339(*written);
  FUZZ_CHECK(again && *again == *date);
}

void check_url(std::string_view text) {
  if (auto url = parse_url(text)) {
    FUZZ_CHECK(!url->scheme.empty());
    FUZZ_CHECK(url->text.starts_with(url->scheme + ":"));
  }
  (void)fill_endpoint_url(
      text, EndpointValues{percent_encode_version("1.4.0+build.5"), "linux", "x86_64", "app"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] & 3) {
    case 0:
      check_manifest(text, data[0]);
      break;
    case 1:
      check_version(text);
      break;
    case 2:
      check_date(text);
      break;
    case 3:
      check_url(text);
      break;
  }
  return 0;
}

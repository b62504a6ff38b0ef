// The app scheme: whatever URI the web view hands over, answered from an embedded asset table
// (the test fixture stands in for the UI build).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fuzz/fuzz_check.h"
#include "host/assets/app_scheme.h"
#include "host/assets/asset_resolver.h"
#include "host/startup/app_origin.h"

namespace palvix::assets {
const AssetTable& fixture_asset_table();
}

namespace {

using namespace palvix;

// Each matching header adds one, since the bool result converts to 1 or 0, so a missing header
// gives 0 and a repeated one gives 2; the callers require exactly 1.
int count_headers(const WebResponse& response, std::string_view name) {
  int count = 0;
  for (const auto& header : response.headers) count += same_header_name(header.name, name);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  const auto& table = assets::fixture_asset_table();

  const std::string path = assets::request_path(uri, kAppOrigin);
  FUZZ_CHECK(path.empty() || path.front() == '/');
  // The path has to be a verbatim slice of the URI, so percent escapes are still encoded at this
  // point. An empty path passes, because find returns 0 for it.
  FUZZ_CHECK(uri.find(path) != std::string_view::npos);
  // The whole URI is decoded here, not just its path, so arbitrary bytes reach the decoder and
  // still have to come out as valid UTF-8.
  FUZZ_CHECK(is_valid_utf8(assets::percent_decode_lossy(uri)));

  const WebResponse response = assets::answer_app_request(table, kAppOrigin, uri);
  FUZZ_CHECK(response.status == 200 || response.status == 500);
  FUZZ_CHECK(count_headers(response, "Content-Type") == 1);
  FUZZ_CHECK(count_headers(response, "Access-Control-Allow-Origin") == 1);
  // A failed lookup is answered with status 500 and a readable message.
  if (response.status == 500) {
    const std::string_view text(reinterpret_cast<const char*>(response.body.data()),
                                response.body.size());
    FUZZ_CHECK(text.starts_with("asset not found: "));
    FUZZ_CHECK(is_valid_utf8(text));
  }
  return 0;
}

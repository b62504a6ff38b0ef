#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace palvix::updater {

// Control characters, non-ASCII bytes and "+" become %XX, so "1.2.3+build.5" is
// "1.2.3%2Bbuild.5".
std::string percent_encode_version(std::string_view version);

struct EndpointValues {
  std::string current_version;  // already percent-encoded
  std::string target;
  std::string arch;
  std::string bundle_type;
};

// Fills {{current_version}}, {{target}}, {{arch}} and {{bundle_type}} (written as braces or as
// %7B/%7D) in an endpoint's URL text and parses the result; the error is the URL parser's text.
Result<std::string> fill_endpoint_url(std::string_view endpoint, const EndpointValues& values);

}  // namespace palvix::updater

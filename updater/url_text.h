#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace palvix::updater {

// An absolute URL after parsing: its normalised text form and its scheme (lower case).
struct ParsedUrl {
  std::string text;
  std::string scheme;
};

// Parses an absolute URL; the error is the URL parser's own text.
Result<ParsedUrl> parse_url(std::string_view text);

}  // namespace palvix::updater

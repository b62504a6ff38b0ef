/*
 * Looks up request headers by name, ignoring case because HTTP field names are case-insensitive.
 */
#include "host/web_message.h"

#include <algorithm>
#include <cctype>

namespace palvix {

namespace {
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char can hold.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

// The first match wins; the view borrows that header's text.
std::optional<std::string_view> WebRequest::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equals_ignoring_case(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

}  // namespace palvix

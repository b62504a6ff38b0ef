#include "updater/header_list.h"

#include <algorithm>
#include <cstring>

#include "base/web_message.h"

namespace palvix::updater {
namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

Status validate(std::string_view name, std::string_view value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
        return is_token_char(static_cast<unsigned char>(c));
      })) {
    return Error{"invalid HTTP header name"};
  }
  // Visible characters, space, tab and obs-text; a line break would start a new header.
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return Error{"failed to parse header value"};
  }
  return ok_status();
}

}  // namespace

Status HeaderList::set(std::string_view name, std::string_view value) {
  if (auto s = validate(name, value); !s) return s;
  std::erase_if(entries_, [&](const Entry& e) { return same_header_name(e.first, name); });
  entries_.emplace_back(name, value);
  return ok_status();
}

Status HeaderList::append(std::string_view name, std::string_view value) {
  if (auto s = validate(name, value); !s) return s;
  entries_.emplace_back(name, value);
  return ok_status();
}

bool HeaderList::contains(std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return same_header_name(e.first, name); });
}

}  // namespace palvix::updater

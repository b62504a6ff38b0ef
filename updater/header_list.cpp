/*
 * Keeps HTTP headers in insertion order and reads the Content-Length from them. Both ways of
 * adding an entry go through validate first, so a stored name is a valid token and a stored value
 * holds no line break.
 */
#include "updater/header_list.h"

#include <algorithm>
#include <cstring>

#include "base/web_message.h"

namespace palvix::updater {
namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // strchr also matches the terminating null of its string, so a null byte has to be ruled out
  // first.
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
  // Checked before anything is erased, so a refused call leaves the list as it was.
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

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  // Also catches a lone "+", whose sign has just been removed.
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With n at 1844674407370955161, a next digit of 5
    // gives exactly UINT64_MAX and passes, while 6 is refused.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<std::uint64_t> content_length_of(const HeaderList& headers) {
  std::optional<std::uint64_t> length;
  for (const auto& [name, value] : headers.entries()) {
    // The last Content-Length decides: "5" followed by "x" yields no length.
    if (same_header_name(name, "Content-Length")) length = parse_content_length(value);
  }
  return length;
}

}  // namespace palvix::updater

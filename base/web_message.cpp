/*
 * Helpers for web requests and answers: header lookups that all compare names through
 * same_header_name, media type extraction, and the closing of a file body's descriptor.
 */
#include "base/web_message.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace palvix {

FileBody::~FileBody() {
  if (fd >= 0) ::close(fd);
}

bool same_header_name(std::string_view a, std::string_view b) {
  // ASCII only: the toolkit sets the process's locale, and header names are ASCII.
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The pointer refers into `headers`, so adding or removing headers may invalidate it.
HttpHeader* find_header(std::vector<HttpHeader>& headers, std::string_view name) {
  for (HttpHeader& header : headers) {
    if (same_header_name(header.name, name)) return &header;
  }
  return nullptr;
}

std::string media_type(std::string_view content_type) {
  // Without a ';', find gives npos and substr keeps the whole value.
  std::string_view type = content_type.substr(0, content_type.find(';'));
  // The cast matters: isspace is undefined for negative char values.
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front()))) {
    type.remove_prefix(1);
  }
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) {
    type.remove_suffix(1);
  }
  std::string lower;
  for (char c : type)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower;
}

// The view points into the header's own string and must not outlive or survive a change to it;
// nullopt means absent, unlike a header with an empty value.
std::optional<std::string_view> find_header_value(const std::vector<HttpHeader>& headers,
                                                  std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (same_header_name(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

std::optional<std::string_view> WebRequest::header(std::string_view name) const {
  return find_header_value(headers, name);
}

}  // namespace palvix

/*
 * Builds an update request URL from an endpoint template: each placeholder is replaced as plain
 * text, and only the finished text goes through the URL parser.
 */
#include "updater/endpoint_url.h"

#include "updater/url_text.h"

namespace palvix::updater {
namespace {

// The search resumes behind the inserted text, so a value that contains the pattern cannot loop
// forever. The pattern must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string percent_encode_version(std::string_view version) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes from 0x80 up positive, so the shift gives a valid index: 0xC3
  // becomes "%C3".
  for (unsigned char c : version) {
    if (c < 0x20 || c >= 0x7f || c == '+') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Result<std::string> fill_endpoint_url(std::string_view endpoint, const EndpointValues& values) {
  std::string text(endpoint);
  // The match is exact, so only upper-case %7B and %7D are recognised.
  replace_all(text, "%7B%7Bcurrent_version%7D%7D", values.current_version);
  replace_all(text, "%7B%7Btarget%7D%7D", values.target);
  replace_all(text, "%7B%7Barch%7D%7D", values.arch);
  replace_all(text, "%7B%7Bbundle_type%7D%7D", values.bundle_type);
  replace_all(text, "{{current_version}}", values.current_version);
  replace_all(text, "{{target}}", values.target);
  replace_all(text, "{{arch}}", values.arch);
  replace_all(text, "{{bundle_type}}", values.bundle_type);
  auto url = parse_url(text);
  if (!url) return url.error();
  return url->text;
}

}  // namespace palvix::updater

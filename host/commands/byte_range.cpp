/*
 * Turns a Range header and a resource size into the part to send. Malformed or unsupported headers
 * fall back to the whole resource, while a well-formed range that selects nothing is
 * unsatisfiable.
 */
#include "host/commands/byte_range.h"

#include <charconv>

namespace palvix::commands {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Digits only: no sign, no spaces; nullopt for an empty text or one past 64 bits.
std::optional<std::uint64_t> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

RangeRequest parse_range_header(std::optional<std::string_view> header, std::uint64_t size) {
  const RangeRequest whole;
  if (!header) return whole;
  std::string_view value = trimmed(*header);
  constexpr std::string_view kUnit = "bytes=";
  if (value.size() < kUnit.size()) return whole;
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    const char c = value[i];
    // The unit is matched without regard to case, so "Bytes=" works too.
    if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != kUnit[i]) return whole;
  }
  value = trimmed(value.substr(kUnit.size()));
  // Several ranges in one header are not split up; the whole resource is sent instead.
  if (value.find(',') != std::string_view::npos) return whole;
  const std::size_t dash = value.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view first_text = trimmed(value.substr(0, dash));
  const std::string_view last_text = trimmed(value.substr(dash + 1));

  if (first_text.empty()) {  // "-N": the last N bytes
    const auto suffix = decimal(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return {RangeRequest::Kind::Unsatisfiable};
    // With size 100, "-30" gives offset 70 and length 30, and "-500" is cut to all 100 bytes.
    const std::uint64_t length = *suffix < size ? *suffix : size;
    return {RangeRequest::Kind::Part, size - length, length};
  }
  const auto first = decimal(first_text);
  if (!first) return whole;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    const auto asked = decimal(last_text);
    if (!asked || *asked < *first) return whole;
    // An end past the resource is clamped: "90-500" of 100 bytes gives last 99 and length 10.
    if (*asked < last) last = *asked;
  }
  // An empty resource always ends here, so the placeholder 0 in last is not used. Past this check
  // first is at most last, and the subtraction cannot wrap.
  if (*first >= size) return {RangeRequest::Kind::Unsatisfiable};
  return {RangeRequest::Kind::Part, *first, last - *first + 1};
}

}  // namespace palvix::commands

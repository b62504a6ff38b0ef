/*
 * Parses, prints and orders semantic versions. Parsing cuts the text from the right, first build
 * metadata, then the pre-release, then the three numbers, and checks every dot-separated
 * identifier on the way. The comparison relies on those checks, because it expects non-empty
 * identifiers and does not validate them again. Pre-release and build are kept as the original
 * text and split again for each comparison.
 */
#include "updater/semver.h"

#include <algorithm>
#include <vector>

namespace palvix::updater {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for an empty string as well, so callers rule out emptiness first where it matters.
bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), is_digit);
}

// `what` names the part in the error messages. A single "0" is accepted, "01" is not.
Result<std::uint64_t> parse_number(std::string_view text, const char* what) {
  if (text.empty()) {
    return Error{std::string("unexpected end of input while parsing ") + what};
  }
  if (!all_digits(text)) {
    return Error{std::string("unexpected character in ") + what};
  }
  if (text.size() > 1 && text[0] == '0') {
    return Error{std::string("invalid leading zero in ") + what};
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value never wraps. With 1844674407370955161 read so far, a
    // final 5 gives exactly UINT64_MAX, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      return Error{std::string("value of ") + what + " exceeds u64::MAX"};
    }
    value = value * 10 + digit;
  }
  return value;
}

// Keeps empty parts: "a..b" gives three and an empty string gives one. The callers depend on this
// to notice misplaced dots. The parts are views into `s` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

Status check_identifiers(std::string_view s, bool numeric_without_leading_zero, const char* what) {
  for (std::string_view id : split_dots(s)) {
    if (id.empty()) return Error{std::string("empty identifier segment in ") + what};
    if (!std::all_of(id.begin(), id.end(), is_identifier_char)) {
      return Error{std::string("unexpected character in ") + what};
    }
    // Applies to digit-only identifiers: "01" fails, while "0" and "0a" pass.
    if (numeric_without_leading_zero && id.size() > 1 && id[0] == '0' && all_digits(id)) {
      return Error{std::string("invalid leading zero in ") + what};
    }
  }
  return ok_status();
}

// Digit-only identifiers compare by value (of any length) and sort before alphanumeric ones.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    auto strip = [](std::string_view s) {
      const std::size_t nz = s.find_first_not_of('0');
      return nz == std::string_view::npos ? std::string_view() : s.substr(nz);
    };
    const std::string_view sa = strip(a);
    const std::string_view sb = strip(b);
    // With the zeros stripped, the longer number is the larger one and equal lengths compare digit
    // by digit, so 10 sorts after 9 without converting to an integer that could overflow.
    if (sa.size() != sb.size()) return sa.size() <=> sb.size();
    if (auto c = sa.compare(sb) <=> 0; c != 0) return c;
    // Same value written with different leading zeros (build metadata only).
    return a.size() <=> b.size();
  }
  if (a_num) return std::strong_ordering::less;
  if (b_num) return std::strong_ordering::greater;
  // Byte order, so upper-case letters sort before lower-case ones.
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier_lists(std::string_view a, std::string_view b) {
  const auto pa = split_dots(a);
  const auto pb = split_dots(b);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    if (auto c = compare_identifier(pa[i], pb[i]); c != 0) return c;
  }
  // When all shared positions are equal, the longer list is greater: "alpha" sorts before
  // "alpha.1".
  return pa.size() <=> pb.size();
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  if (text.empty()) return Error{"empty string, expected a semver version"};
  SemVer v;
  std::string_view core = text;
  // The plus is searched first because build metadata may contain hyphens: in "1.2.3+a-b" the
  // hyphen must not start a pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    core = text.substr(0, plus);
    if (v.build.empty()) return Error{"empty identifier segment in build metadata"};
    // Leading zeros are allowed in build metadata but refused in the pre-release below.
    if (auto s = check_identifiers(v.build, false, "build metadata"); !s) return s.error();
  }
  // Only the first hyphen separates; later ones belong to the identifier, so "1.0.0-rc-1" has the
  // pre-release "rc-1".
  const std::size_t dash = core.find('-');
  if (dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (v.pre_release.empty()) return Error{"empty identifier segment in pre-release identifier"};
    if (auto s = check_identifiers(v.pre_release, true, "pre-release identifier"); !s) {
      return s.error();
    }
  }
  const auto numbers = split_dots(core);
  static const char* const kNames[] = {"major version number", "minor version number",
                                       "patch version number"};
  // All three numbers are required: "1.2" fails naming the patch number. Surplus parts are
  // reported only after these three have parsed.
  for (std::size_t i = 0; i < 3; ++i) {
    if (i >= numbers.size()) {
      return Error{std::string("unexpected end of input while parsing ") + kNames[i]};
    }
    auto n = parse_number(numbers[i], kNames[i]);
    if (!n) return n.error();
    (i == 0 ? v.major : i == 1 ? v.minor : v.patch) = *n;
  }
  if (numbers.size() > 3) return Error{"unexpected character '.' after patch version number"};
  return v;
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + pre_release;
  if (!build.empty()) out += "+" + build;
  return out;
}

// Must stay consistent with the defaulted operator==, which compares all fields: the result is
// equal only when pre-release and build text match too.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release sorts before the release itself.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // The check above leaves both pre-releases present or both absent, so testing one side is
  // enough; the same holds for build metadata below.
  if (!a.pre_release.empty()) {
    if (auto c = compare_identifier_lists(a.pre_release, b.pre_release); c != 0) return c;
  }
  // A version without build metadata sorts before the same version with it: 1.0.0 < 1.0.0+1.
  if (a.build.empty() != b.build.empty()) {
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (a.build.empty()) return std::strong_ordering::equal;
  return compare_identifier_lists(a.build, b.build);
}

}  // namespace palvix::updater

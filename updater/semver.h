#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace palvix::updater {

// A Semantic Versioning 2.0.0 version. Ordering follows SemVer precedence, with build
// metadata as a last tie-breaker so that distinct versions never compare equal.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // dot-separated identifiers, empty when absent
  std::string build;        // dot-separated identifiers, empty when absent

  static Result<SemVer> parse(std::string_view text);

  std::string to_string() const;

  friend bool operator==(const SemVer&, const SemVer&) = default;
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
};

}  // namespace palvix::updater

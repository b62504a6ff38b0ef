#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace palvix::updater {

// A date-time with a fixed UTC offset, as written in RFC 3339.
struct DateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;  // 60 only for a leap second
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Errors read as a reason, e.g. "the 'month' component could not be parsed".
Result<DateTime> parse_rfc3339(std::string_view text);

// Fails when the value has no RFC 3339 form (year outside 0000-9999, offset of a day or more).
Result<std::string> format_rfc3339(const DateTime& value);

}  // namespace palvix::updater

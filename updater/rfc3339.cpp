/*
 * Converts between RFC 3339 text and DateTime. Parsing moves a Reader cursor strictly left to
 * right, checking each component's range as it is read, so the error names the first part that is
 * wrong. The leap-second rule comes last because it needs the complete date, time and offset.
 * Formatting writes one normal form: upper-case `T` and `Z`, no trailing zeros in the fraction,
 * and `Z` for a zero offset.
 */
#include "updater/rfc3339.h"

#include <cstdio>

namespace palvix::updater {
namespace {

bool is_leap_year(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `month` must already be within 1 to 12, since it indexes the table directly; the parser checks
// it before calling.
int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Cursor over the text. A failed digits or literal call leaves the position unchanged, which lets
// the parser try alternatives such as `T` and then `t`.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Needs exactly `count` digits and writes `out` only on success. The value is built in an int
  // without an overflow check, so keep `count` small; the parser uses 2 and 4.
  bool digits(std::size_t count, int& out) {
    if (pos_ + count > text_.size()) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    out = value;
    return true;
  }
  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool peek_digit() const {
    return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
  }
  bool at_end() const { return pos_ == text_.size(); }
  // Gives '\0' at the end of the text, so a missing offset fails the sign check below instead of
  // reading past the end.
  char next() { return pos_ < text_.size() ? text_[pos_++] : '\0'; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

Error component(const char* name) {
  return Error{std::string("the '") + name + "' component could not be parsed"};
}
Error literal_error() {
  return Error{"a character literal was not valid"};
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader r(text);
  DateTime v;
  if (!r.digits(4, v.year)) return component("year");
  if (!r.literal('-')) return literal_error();
  if (!r.digits(2, v.month) || v.month < 1 || v.month > 12) return component("month");
  if (!r.literal('-')) return literal_error();
  if (!r.digits(2, v.day) || v.day < 1) return component("day");
  if (v.day > days_in_month(v.year, v.month)) return component("day");
  if (!r.literal('T') && !r.literal('t')) return literal_error();
  if (!r.digits(2, v.hour) || v.hour > 23) return component("hour");
  if (!r.literal(':')) return literal_error();
  if (!r.digits(2, v.minute) || v.minute > 59) return component("minute");
  if (!r.literal(':')) return literal_error();
  if (!r.digits(2, v.second) || v.second > 60) return component("second");
  if (r.literal('.')) {
    if (!r.peek_digit()) return component("subsecond");
    std::uint32_t nanos = 0;
    int kept = 0;
    while (r.peek_digit()) {
      const int d = r.next() - '0';
      // Digits after the ninth are consumed but dropped, so longer fractions are truncated, not
      // rounded, and `nanos` stays below 1,000,000,000.
      if (kept < 9) {
        nanos = nanos * 10 + static_cast<std::uint32_t>(d);
        ++kept;
      }
    }
    // Scales short fractions to nanoseconds: ".25" leaves 25 with two digits kept, and seven more
    // multiplications give 250000000.
    for (; kept < 9; ++kept) nanos *= 10;
    v.nanosecond = nanos;
  }
  if (r.literal('Z') || r.literal('z')) {
    v.offset_minutes = 0;
  } else {
    const char sign = r.next();
    if (sign != '+' && sign != '-') return component("offset hour");
    int oh = 0;
    int om = 0;
    if (!r.digits(2, oh) || oh > 23) return component("offset hour");
    if (!r.literal(':')) return literal_error();
    if (!r.digits(2, om) || om > 59) return component("offset minute");
    // The sign covers hours and minutes together: "-05:30" becomes -330.
    v.offset_minutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
  }
  if (!r.at_end()) return Error{"unexpected trailing characters"};
  // The local time is converted to UTC minutes first. For 2017-01-01T05:29:60+05:30 that is 329 -
  // 330 = -1, which wraps to 1439 (23:59) on the previous day, and local day 1 confirms that this
  // day ends a month.
  if (v.second == 60) {
    // A leap second is only ever inserted at 23:59:60 UTC on the last day of a month.
    int minutes = v.hour * 60 + v.minute - v.offset_minutes;
    int day_shift = 0;
    if (minutes < 0) {
      minutes += 24 * 60;
      day_shift = -1;
    } else if (minutes >= 24 * 60) {
      minutes -= 24 * 60;
      day_shift = 1;
    }
    bool last_day = false;
    if (day_shift == 0) {
      last_day = v.day == days_in_month(v.year, v.month);
    } else if (day_shift == 1) {
      last_day = v.day == days_in_month(v.year, v.month) - 1;
    } else {
      last_day = v.day == 1;  // previous day is the last of the previous month
    }
    if (minutes != 23 * 60 + 59 || !last_day) return component("second");
  }
  return v;
}

// Only the year and the offset are checked; the other fields are written as they stand.
Result<std::string> format_rfc3339(const DateTime& v) {
  if (v.year < 0 || v.year > 9999 || v.offset_minutes <= -24 * 60 || v.offset_minutes >= 24 * 60) {
    return Error{"the value cannot be written in RFC 3339 form"};
  }
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", v.year, v.month, v.day,
                        v.hour, v.minute, v.second);
  std::string out(buf, static_cast<std::size_t>(n));
  // The fraction is non-zero here, so stripping zeros stops at a digit before it can reach the
  // dot: 250000000 ends as ".25".
  if (v.nanosecond != 0) {
    n = std::snprintf(buf, sizeof buf, ".%09u", v.nanosecond);
    std::string frac(buf, static_cast<std::size_t>(n));
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (v.offset_minutes == 0) {
    out += 'Z';
  } else {
    // The sign is written separately because dividing a negative offset would give a negative
    // minute part as well: -330 must become "-05:30".
    const int abs = v.offset_minutes < 0 ? -v.offset_minutes : v.offset_minutes;
    n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", v.offset_minutes < 0 ? '-' : '+', abs / 60,
                      abs % 60);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace palvix::updater

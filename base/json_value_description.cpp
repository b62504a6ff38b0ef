/*
 * Turns JSON values, doubles and strings into the wording of error messages. Both
 * describe_json_value overloads feed one template that switches on the value's stored type,
 * passing floats to format_float and strings to quote_string; the invalid_ functions put that
 * description in front of what was expected. quote_string walks its input one code point at a
 * time, decoding it, then either escaping it or encoding it again. No state is kept between calls.
 */
#include "base/json_value_description.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace palvix {

namespace {

// A template because nlohmann::json and ordered_json are distinct types with the same interface.
template <typename Json>
std::string describe(const Json& value) {
  switch (value.type()) {
    case nlohmann::detail::value_t::null:
      return "null";
    case nlohmann::detail::value_t::boolean:
      return value.template get<bool>() ? "boolean `true`" : "boolean `false`";
    // Unsigned and signed integers are stored apart and each is read as its own type:
    // 18446744073709551615 read as int64 would come out negative.
    case nlohmann::detail::value_t::number_unsigned:
      return "integer `" + std::to_string(value.template get<std::uint64_t>()) + "`";
    case nlohmann::detail::value_t::number_integer:
      return "integer `" + std::to_string(value.template get<std::int64_t>()) + "`";
    case nlohmann::detail::value_t::number_float:
      return "floating point `" + format_float(value.template get<double>()) + "`";
    case nlohmann::detail::value_t::string:
      return "string " + quote_string(value.template get_ref<const std::string&>());
    case nlohmann::detail::value_t::array:
    case nlohmann::detail::value_t::binary:
      return "sequence";
    // Objects and discarded values leave the switch for the "map" below it, which also gives every
    // path a return.
    case nlohmann::detail::value_t::object:
    case nlohmann::detail::value_t::discarded:
      break;
  }
  return "map";
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
  return describe(value);
}

std::string describe_json_value(const nlohmann::ordered_json& value) {
  return describe(value);
}

std::string invalid_type_text(const nlohmann::json& found, std::string_view expected) {
  std::string text = "invalid type: " + describe_json_value(found) + ", expected ";
  text.append(expected);
  return text;
}

std::string invalid_type_text(const nlohmann::ordered_json& found, std::string_view expected) {
  std::string text = "invalid type: " + describe_json_value(found) + ", expected ";
  text.append(expected);
  return text;
}

std::string invalid_value_text(const nlohmann::json& found, std::string_view expected) {
  std::string text = "invalid value: " + describe_json_value(found) + ", expected ";
  text.append(expected);
  return text;
}

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // signbit, not `value < 0`, so that negative zero keeps its sign and reads "-0.0".
  std::string text = std::signbit(value) ? "-" : "";
  value = std::fabs(value);
  if (value == 0) return text + "0.0";

  // Shortest digits and their decimal exponent, from the scientific form "d.ddde±x".
  char buffer[64];
  // With no precision given, to_chars writes the fewest digits that read back as the same double.
  // That fits easily in 64 bytes, so the error code is ignored.
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buffer, end - buffer);
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  // atoi takes the leading '+' of an exponent such as "+02", which from_chars would reject; the
  // copy supplies the terminating null it needs.
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int length = static_cast<int>(digits.size());
  int k = exponent - (length - 1);  // value = digits * 10^k
  int kk = length + k;              // 10^(kk-1) <= value < 10^kk

  // A whole number: 100 has digits "1", k 2 and kk 3, giving "100.0". 1e15 (kk 16) is still
  // written out; 1e16 (kk 17) takes the exponent form.
  if (k >= 0 && kk <= 16) {
    text += digits + std::string(k, '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: 1.5 has digits "15" and kk 1.
    text += digits.substr(0, kk) + "." + digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    // 0.0001 has kk -3, so three zeros follow the point. 1e-5 (kk -4) is the smallest power of ten
    // written this way.
    text += "0." + std::string(-kk, '0') + digits;
  } else if (length == 1) {
    text += digits + "e" + std::to_string(kk - 1);
  } else {
    // 1.2345e-7 has kk -6; the printed exponent is kk - 1 because one digit stands before the
    // point.
    text += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return text;
}

namespace {

// Decodes one UTF-8 sequence at `i`; the JSON reader has already checked the text.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char lead = byte(i);
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  // A sequence cut off by the end of the text becomes one U+FFFD, and moving `i` to the end stops
  // the caller's loop.
  if (i + extra >= text.size()) {
    i = text.size();
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
  // following bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int n = 1; n <= extra; ++n) code = (code << 6) | (byte(i + n) & 0x3F);
  i += extra + 1;
  return code;
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::string quote_string(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t code = next_code_point(utf8, i);
    switch (code) {
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'"':
        out += "\\\"";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        // Covers the control characters on both sides of printable ASCII, including DEL; other
        // non-ASCII text passes through unescaped.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
          char hex[16];
          auto [end, ec] =
              std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(code), 16);
          (void)ec;
          out += "\\u{" + std::string(hex, end) + "}";
        } else {
          append_utf8(out, code);
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace palvix

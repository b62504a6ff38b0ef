/*
 * Words the refusal of a file that is too large, with its size scaled to a readable unit.
 */
#include "host/commands/file_size_limit.h"

#include <cstdio>

#include "host/commands/file_identity.h"

namespace palvix::commands {

Error too_large_error(const std::string& path, std::uint64_t size) {
  return Error{file_name_of(path) + " is too large to open (" + size_in_words(size) + ")."};
}

std::string size_in_words(std::uint64_t size) {
  if (size < 1024) return std::to_string(size) + (size == 1 ? " byte" : " bytes");
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  // 5767168 bytes are 5632 KB, then 5.5 after one more division, so "5.5 MB". A 64-bit count stays
  // at or below 16 EB, so the units suffice.
  double value = static_cast<double>(size) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  }
  return text;
}

}  // namespace palvix::commands

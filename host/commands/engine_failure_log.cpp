/*
 * Builds one log line from a file name and an error text, each cut and escaped by itself, then
 * writes it to standard error in one call.
 */
#include "host/commands/engine_failure_log.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace palvix::commands {

namespace {

constexpr std::size_t kLongestPart = 1000;

void append_escaped(std::string& line, std::string_view part) {
  const bool cut = part.size() > kLongestPart;
  // The limit counts bytes before escaping. Unsigned bytes keep UTF-8 above 0x7f out of the
  // control range, while a newline becomes \x0a.
  for (unsigned char c : part.substr(0, kLongestPart)) {
    if (c < 0x20 || c == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      line += "\\x";
      line += kHex[c >> 4];
      line += kHex[c & 15];
    } else {
      line += static_cast<char>(c);
    }
  }
  if (cut) line += "...";
}

}  // namespace

std::string engine_failure_line(std::string_view file, std::string_view text) {
  std::string line = "palvix: the PDF engine failed on ";
  append_escaped(line, file);
  line += ": ";
  append_escaped(line, text);
  line += '\n';
  return line;
}

void log_engine_failure(std::string_view file, std::string_view text) {
  const std::string line = engine_failure_line(file, text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace palvix::commands

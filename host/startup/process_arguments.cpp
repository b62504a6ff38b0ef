/*
 * Splits the kernel's NUL-separated record of the command line; an unreadable record gives an
 * empty list.
 */
#include "host/startup/process_arguments.h"

#include <fstream>
#include <iterator>

namespace palvix {

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < text.size()) {
    // Empty arguments survive: "a", NUL, NUL, "b", NUL gives "a", "" and "b".
    const std::size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace palvix

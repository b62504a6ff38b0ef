#include "host/startup/fatal_error.h"

#include <unistd.h>

#include <string>

namespace palvix {

void fatal_error(std::string_view message) {
  std::string line(message);
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  line += '\n';
  // write(2) so nothing buffered is lost by _exit; _exit so no GTK teardown runs half-started.
  [[maybe_unused]] const auto n = ::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(101);
}

}  // namespace palvix

/*
 * Turns errno values and std::error_code into one message form, with every Error built here going
 * through the int overload of os_error_text.
 */
#include "base/os_error.h"

#include <cerrno>
#include <cstring>

namespace palvix {

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
#else
  const char* text =
      strerror_r(error_number, buffer, sizeof buffer) == 0 ? buffer : "Unknown error";
#endif
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& error) {
  // Only these two categories carry errno numbers; another category's value would be looked up as
  // an unrelated system error.
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return os_error_text(error.value());
  }
  return error.message();
}

Error os_error(int error_number) {
  return Error{os_error_text(error_number)};
}

// Call it straight after the failure, since a later library call may overwrite errno.
Error last_os_error() {
  return os_error(errno);
}

}  // namespace palvix

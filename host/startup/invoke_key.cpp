/*
 * Draws the random key, looping because getrandom may deliver fewer bytes than asked or be
 * interrupted by a signal.
 */
#include "host/startup/invoke_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "base/os_error.h"
#include "base/z85.h"

namespace palvix {

Result<std::string> draw_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{"failed to draw the invoke key from the OS random source: " +
                   os_error_text(errno)};
    }
    filled += static_cast<std::size_t>(n);
  }
  // Z85 turns 4 bytes into 5 characters and needs a multiple of 4, which 16 is.
  return *z85_encode(bytes);
}

}  // namespace palvix

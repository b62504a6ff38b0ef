/*
 * Fills a buffer from the system's random source, then writes each byte as two hex digits, so the
 * token is twice `bytes` long.
 */
#include "base/random_token.h"

#include <sys/random.h>

#include <algorithm>
#include <vector>

#include "base/os_error.h"

namespace palvix {

Result<std::string> random_hex_token(std::size_t bytes) {
  std::vector<unsigned char> random(bytes);
  // getentropy gives at most 256 bytes per call.
  for (std::size_t done = 0; done < bytes;) {
    // 300 bytes take two calls, 256 and then 44; asking for more at once fails.
    const std::size_t piece = std::min<std::size_t>(bytes - done, 256);
    if (::getentropy(random.data() + done, piece) != 0) return last_os_error();
    done += piece;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes * 2);
  for (unsigned char byte : random) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0xF]);
  }
  return token;
}

}  // namespace palvix

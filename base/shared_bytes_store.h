#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace palvix {

// Byte arrays handed between the page and the host through memory both processes map, each
// transfer named by a one-time token. The shell provides it where the platform can; the bridge
// speaks the page's side of it. Main thread only.
class SharedBytesStore {
 public:
  virtual ~SharedBytesStore() = default;

  // Appends the upload named by `token` to `out` and retires the token; false, leaving `out`
  // alone, when the token is unknown or was used already.
  virtual bool take_upload(std::string_view token, std::vector<std::uint8_t>& out) = 0;
  // Copies `bytes` where the page can claim them once; the token, or nullopt when no shared
  // memory could be had (the caller then sends the bytes another way).
  virtual std::optional<std::string> offer_download(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace palvix

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace palvix::commands {

// What a "Range" request header asks of a body of `size` bytes. One range of bytes is served
// (206); several ranges, another unit or a header that does not parse are answered with the
// whole body (200), as a server may ignore Range; a range that starts past the end cannot be
// served (416).
struct RangeRequest {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;   // Part: the first byte served
  std::uint64_t length = 0;  // Part: how many, at least one
};

RangeRequest parse_range_header(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace palvix::commands

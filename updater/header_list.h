#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace palvix::updater {

// Ordered HTTP request headers; names compare case-insensitively.
class HeaderList {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Replaces every earlier value of the name. Fails on an invalid name or value.
  Status set(std::string_view name, std::string_view value);
  // Adds another value even when the name is already present.
  Status append(std::string_view name, std::string_view value);

  bool contains(std::string_view name) const;
  const std::vector<Entry>& entries() const { return entries_; }

  friend bool operator==(const HeaderList&, const HeaderList&) = default;

 private:
  std::vector<Entry> entries_;
};

// The Content-Length value when it is an unsigned decimal number (a leading "+" allowed).
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// A response's Content-Length, when it has a valid one.
std::optional<std::uint64_t> content_length_of(const HeaderList& headers);

}  // namespace palvix::updater

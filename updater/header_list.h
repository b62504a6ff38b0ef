#pragma once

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

}  // namespace palvix::updater

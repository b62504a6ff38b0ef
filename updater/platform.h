#pragma once

#include <string>
#include <vector>

namespace palvix::updater {

// The values that fill URL templates and pick the manifest entry for this machine.
struct Platform {
  std::string os;
  std::string arch;
  std::string bundle_type;

  // The build's own values: "linux" or "darwin", the compiler's architecture, bundle type "app".
  static Platform current();

  // Manifest keys tried in order when no target is given: os-arch-bundle_type, then os-arch.
  std::vector<std::string> fallback_keys() const;
};

}  // namespace palvix::updater

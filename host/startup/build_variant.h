#pragma once

#include <optional>
#include <string>

#include "host/config/configuration.h"
#include "updater/updater_settings.h"

namespace palvix {

// What sets the test build of the app apart from the release build. The release build takes
// the configuration as compiled and reads nothing else.
struct BuildVariant {
  std::optional<std::string> update_ca_file;
  // Shorter transfer limits, so tests of oversized and stalled answers finish quickly.
  std::optional<updater::TransferLimits> updater_limits;
};

// Defined once per executable: release_build_variant.cpp or test_build_variant.cpp.
BuildVariant apply_build_variant(Configuration& config);

}  // namespace palvix

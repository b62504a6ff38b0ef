#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "host/config/configuration.h"
#include "updater/updater_settings.h"

namespace palvix {

// What sets the test build of the app apart from the release build. The release build takes
// the configuration as compiled and reads nothing else; the test build also takes the version
// its release folder's marker names, so one build can stand in for the next version.
struct BuildVariant {
  std::optional<std::string> update_ca_file;
  // Shorter transfer limits, so tests of oversized and stalled answers finish quickly.
  std::optional<updater::TransferLimits> updater_limits;
  // A stand-in for pkexec, and a refused move of the installed folder that calls for it, so
  // tests reach the administrator step without a prompt.
  std::optional<std::string> elevation_program;
  bool refuse_bundle_move = false;
  // The name under which the one instance of the user's session registers; empty: every
  // launch is its own process. The release build registers the app's identifier. The test
  // build registers only the name that PALVIX_TEST_INSTANCE_ID gives, so tests that run many
  // windows at once never hand their launches to one another, and a test of the single
  // instance picks a name no other test uses.
  std::string single_instance_id;
  // How long a restarting process stays after it started its successor: the test build can
  // stand in for a slow end, which must not keep the successor from taking the instance over.
  std::chrono::milliseconds linger_after_relaunch{0};
};

// Defined once per executable: release_build_variant.cpp or test_build_variant.cpp.
BuildVariant apply_build_variant(Configuration& config);

}  // namespace palvix

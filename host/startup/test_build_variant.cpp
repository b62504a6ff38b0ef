// The test build only: tests point the updater at their own server and key (the switches are
// described in base/test_switches.h).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/test_switches.h"
#include "host/startup/build_variant.h"
#include "updater/bundle_location.h"
#include "updater/executable_path.h"

namespace palvix {

namespace {

// A test build packed as another version (the release script's `--test-build --no-build
// --version V`) reports the version its release folder's marker names, so that the update loop
// can be tried without compiling the app a second time.
void take_packed_version(Configuration& config) {
  const auto executable = updater::current_executable_path();
  if (!executable) return;
  std::ifstream marker(executable->parent_path() / updater::kBundleMarkerName);
  std::string word, version;
  if (marker >> word >> version && word == "Palvix" && !version.empty()) config.version = version;
}

}  // namespace

BuildVariant apply_build_variant(Configuration& config) {
  BuildVariant variant;
  take_packed_version(config);
  auto& updater = config.plugins["updater"];
  if (const char* endpoints = std::getenv(test_switches::kUpdaterEndpoints)) {
    std::istringstream words(endpoints);
    updater["endpoints"] = nlohmann::json::array();
    for (std::string endpoint; words >> endpoint;) updater["endpoints"].push_back(endpoint);
  }
  if (const char* pubkey = std::getenv(test_switches::kUpdaterPubkey)) updater["pubkey"] = pubkey;
  if (const char* ca = std::getenv(test_switches::kCaFile)) variant.update_ca_file = ca;
  const char* package_limit = std::getenv(test_switches::kUpdaterPackageLimit);
  const char* stall_seconds = std::getenv(test_switches::kUpdaterStallSeconds);
  if (package_limit || stall_seconds) {
    updater::TransferLimits limits;
    if (package_limit) limits.max_package_bytes = std::strtoull(package_limit, nullptr, 10);
    if (stall_seconds) limits.stall_time = std::chrono::seconds(std::atoi(stall_seconds));
    variant.updater_limits = limits;
  }
  if (const char* program = std::getenv(test_switches::kElevationProgram)) {
    variant.elevation_program = program;
  }
  variant.refuse_bundle_move = std::getenv(test_switches::kRefuseBundleMove) != nullptr;
  if (const char* id = std::getenv(test_switches::kInstanceId)) variant.single_instance_id = id;
  if (const char* linger = std::getenv(test_switches::kRelaunchLingerMs)) {
    variant.linger_after_relaunch = std::chrono::milliseconds(std::atoi(linger));
  }
  if (const char* started = std::getenv(test_switches::kStartedFile)) {
    std::ofstream(started, std::ios::app) << config.version << "\n";
  }
  return variant;
}

}  // namespace palvix

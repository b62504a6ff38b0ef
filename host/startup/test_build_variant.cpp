// The test build only: tests point the updater at their own server and key (the switches are
// described in base/test_switches.h).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/test_switches.h"
#include "host/startup/build_variant.h"

namespace palvix {

BuildVariant apply_build_variant(Configuration& config) {
  BuildVariant variant;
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

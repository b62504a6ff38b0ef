// The test build only: tests point the updater at their own server and key.
//   PALVIX_TEST_UPDATER_ENDPOINTS  endpoints, separated by spaces
//   PALVIX_TEST_UPDATER_PUBKEY     base64 of a minisign public-key file
//   PALVIX_TEST_CA_FILE            CA bundle trusted instead of the system's
//   PALVIX_TEST_STARTED_FILE       each start appends its version here (update tests read it)
//   PALVIX_TEST_INSTANCE_ID        makes this launch a single instance registered by that name
//   PALVIX_TEST_RELAUNCH_LINGER_MS a restart waits this long after starting the new process
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/build_variant.h"

namespace palvix {

BuildVariant apply_build_variant(Configuration& config) {
  BuildVariant variant;
  variant.test_build = true;
  auto& updater = config.plugins["updater"];
  if (const char* endpoints = std::getenv("PALVIX_TEST_UPDATER_ENDPOINTS")) {
    std::istringstream words(endpoints);
    updater["endpoints"] = nlohmann::json::array();
    for (std::string endpoint; words >> endpoint;) updater["endpoints"].push_back(endpoint);
  }
  if (const char* pubkey = std::getenv("PALVIX_TEST_UPDATER_PUBKEY")) updater["pubkey"] = pubkey;
  if (const char* ca = std::getenv("PALVIX_TEST_CA_FILE")) variant.update_ca_file = ca;
  if (const char* id = std::getenv("PALVIX_TEST_INSTANCE_ID")) variant.single_instance_id = id;
  if (const char* linger = std::getenv("PALVIX_TEST_RELAUNCH_LINGER_MS")) {
    variant.linger_after_relaunch = std::chrono::milliseconds(std::atoi(linger));
  }
  if (const char* started = std::getenv("PALVIX_TEST_STARTED_FILE")) {
    std::ofstream(started, std::ios::app) << config.version << "\n";
  }
  return variant;
}

}  // namespace palvix

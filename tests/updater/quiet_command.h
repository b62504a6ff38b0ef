#pragma once

#include <string>
#include <vector>

namespace palvix::updater::testing {

// Runs argv (argv[0] an absolute path) with its output discarded; throws unless it exits 0.
void run_quietly(const std::vector<std::string>& argv);

}  // namespace palvix::updater::testing

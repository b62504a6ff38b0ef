#pragma once

#include <string>
#include <vector>

namespace palvix {

// The command line this process was started with (program name first), which a restart passes
// on to the new process.
std::vector<std::string> process_arguments();

}  // namespace palvix

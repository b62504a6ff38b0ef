#pragma once

#include <optional>

namespace palvix {

// The second entry of the executable: the administrator step of an update runs the installed
// executable as `palvix --install-update PACKAGE SIGNATURE`. Returns the exit status when the
// command line asks for that step (which then never starts the app), nothing otherwise.
std::optional<int> run_install_mode(int argc, char** argv);

}  // namespace palvix

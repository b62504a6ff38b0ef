#pragma once

#include "host/bridge/capability_set.h"

namespace palvix {

// The application's own table: the default groups of the shell's core plugins, the updater and
// the process plugin, each command granted to the window "main" for pages of the app scheme.
bridge::CapabilitySet palvix_capability_set();

}  // namespace palvix

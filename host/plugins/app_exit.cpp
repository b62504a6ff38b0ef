/*
 * Ends the event loop for a restart, setting the flag first so that code running after the loop
 * can see it.
 */
#include "host/plugins/app_exit.h"

#include "updater/relaunch.h"

namespace palvix {

void AppExit::restart() {
  restart_requested_ = true;
  end_event_loop_(updater::kRestartExitCode);
}

}  // namespace palvix

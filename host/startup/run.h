#pragma once

namespace palvix {

// Assembles the application, opens the main window and runs the event loop. Never returns: the
// process ends from inside the loop or on a fatal start-up error (status 101).
[[noreturn]] void run();

}  // namespace palvix

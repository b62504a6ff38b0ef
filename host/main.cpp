#include "host/startup/command_line_info.h"
#include "host/startup/install_mode.h"
#include "host/startup/run.h"

int main(int argc, char** argv) {
  // The administrator step of an update, before anything of the app starts.
  if (auto status = palvix::run_install_mode(argc, argv)) return *status;
  // --version and --help answer without a display.
  if (auto status = palvix::run_command_line_info(argc, argv)) return *status;
  palvix::run();
}

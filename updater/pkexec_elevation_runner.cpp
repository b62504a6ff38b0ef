/*
 * Runs a command as a child process and blocks until it ends. The first argument is also the
 * program path, so it must be absolute.
 */
#include <sys/wait.h>

#include <cerrno>

#include "base/os_error.h"
#include "updater/elevation_runner.h"
#include "updater/process_spawn.h"

namespace palvix::updater {

Result<int> PkexecElevationRunner::run(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error{"no command to run"};
  auto pid = spawn_process(argv[0], argv);
  if (!pid) return pid.error();
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return Error{os_error_text(errno)};
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by signal 9 gives 137, as in a shell.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace palvix::updater

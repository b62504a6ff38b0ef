/*
 * Starts child processes with a clean signal state and collects their exit status. The caller of
 * spawn_process owns the returned pid and must wait for it if the result matters.
 */
#include "updater/process_spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "base/os_error.h"

extern char** environ;

namespace palvix::updater {

Result<pid_t> spawn_process(const std::string& program, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow from argv, which outlives the call; the cast only satisfies posix_spawn's
  // signature.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The child starts with no blocked signals and default handlers, whatever this thread has.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so rc is used and not errno.
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return Error{os_error_text(rc)};
  return pid;
}

Result<int> wait_for_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal handled by this process can interrupt the wait, which is then simply repeated.
    if (errno != EINTR) return Error{os_error_text(errno)};
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace palvix::updater

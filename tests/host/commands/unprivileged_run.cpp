/*
 * Runs an action under other user and group ids and hands back its string. A forked child changes
 * its ids, runs the action and writes the result to a pipe; the parent reads to the end, then uses
 * the exit status to tell a result from a failed switch or a failed child.
 */
#include "tests/host/commands/unprivileged_run.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace palvix::commands::testing {
namespace {

constexpr int kCannotSwitchUser = 3;

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A write may take only part of the text, so the loop continues from done.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::optional<std::string> run_unprivileged(const std::function<std::string()>& action) {
  if (::geteuid() != 0) return action();

  const passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
  return run_as(uid, gid, {}, action);
}

std::optional<std::string> run_as(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                                  const std::function<std::string()>& action) {
  if (::geteuid() != 0) return std::nullopt;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Groups come first and the user last, because setuid gives up the root rights that the other
    // two calls need.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 ||
        ::setuid(uid) != 0) {
      ::_exit(kCannotSwitchUser);
    }
    write_all(pipe_fds[1], action());
    ::_exit(0);
  }

  ::close(pipe_fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n = 0;
  // Ends once every write end is closed, hence the parent's own close above. Reading before
  // waitpid keeps a child with much output from blocking on a full pipe.
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotSwitchUser) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child process failed: " + output;
  return output;
}

}  // namespace palvix::commands::testing

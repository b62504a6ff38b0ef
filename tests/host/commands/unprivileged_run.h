#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace palvix::commands::testing {

// Runs `action` where permission bits apply. Root ignores them, so as root the action runs in a
// child process that has switched to the "nobody" user. nullopt: no such switch is possible here.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& action);

// Runs `action` in a child process as user `uid` with primary group `gid` and the supplementary
// `groups` (the ids need no account). nullopt: not root, so no such switch is possible.
std::optional<std::string> run_as(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                                  const std::function<std::string()>& action);

}  // namespace palvix::commands::testing

#pragma once

#include <functional>
#include <optional>
#include <string>

namespace palvix::commands::testing {

// Runs `action` where permission bits apply. Root ignores them, so as root the action runs in a
// child process that has switched to the "nobody" user. nullopt: no such switch is possible here.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& action);

}  // namespace palvix::commands::testing

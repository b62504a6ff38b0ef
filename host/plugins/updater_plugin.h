#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/bridge/plugin.h"
#include "updater/semver.h"
#include "updater/updater_settings.h"

namespace palvix::plugins {

struct UpdaterPluginOptions {
  updater::SemVer current_version;
  // A CA bundle trusted instead of the system's (test builds only).
  std::optional<std::string> ca_file;
  // Replaces the built-in transfer limits (test builds only).
  std::optional<updater::TransferLimits> limits;
  // Runs in place of pkexec, with the same arguments (test builds only).
  std::optional<std::string> elevation_program;
  // Every move of the user's own installation is refused, as in a folder only the administrator
  // may write, so that the administrator step runs (test builds only).
  bool refuse_bundle_move = false;
};

// "plugin:updater|check", "|download", "|install" and "|download_and_install". Each runs on the
// worker pool; the administrator step of an installation is started from the main thread and
// waited for on the worker.
std::unique_ptr<bridge::Plugin> make_updater_plugin(UpdaterPluginOptions options);

}  // namespace palvix::plugins

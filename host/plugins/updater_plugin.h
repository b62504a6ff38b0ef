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
};

// "plugin:updater|check", "|download", "|install" and "|download_and_install". Each runs on the
// worker pool; the administrator step of an installation runs on the main thread.
std::unique_ptr<bridge::Plugin> make_updater_plugin(UpdaterPluginOptions options);

}  // namespace palvix::plugins

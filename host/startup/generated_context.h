#pragma once

#include <functional>

#include "base/result.h"
#include "host/assets/asset_table.h"
#include "host/config/configuration.h"
#include "host/startup/window_icon.h"
#include "updater/semver.h"

namespace palvix {

// Everything fixed at build time, assembled once at start-up and read-only afterwards.
struct GeneratedContext {
  Configuration config;
  PackageInfo package_info;
  updater::SemVer version;
  const assets::AssetTable* assets;
  WindowIcon default_window_icon;
};

using ContextFactory = std::function<Result<GeneratedContext>()>;

// The real factory: compiled-in configuration, the given asset table, the window icon. `adjust`
// sees the configuration before anything is derived from it (the build variant's part).
Result<GeneratedContext> make_generated_context(
    const assets::AssetTable& assets, const std::function<void(Configuration&)>& adjust = nullptr);

// Runs the factory on a thread with an 8 MiB stack while the caller waits. A thread that cannot
// start, or a factory that fails, ends the process with status 101 and one line on stderr.
GeneratedContext build_generated_context(const ContextFactory& factory);

}  // namespace palvix

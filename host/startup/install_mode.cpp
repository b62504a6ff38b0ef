/*
 * Runs the administrator step of an update as a short command-line program. The arguments supply
 * just the package and its signature; settings, running version and the location to replace come
 * from this executable. Each preparation step returns its error at once, so the installer is
 * called only when all have succeeded.
 */
#include "host/startup/install_mode.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "host/config/configuration.h"
#include "host/startup/build_variant.h"
#include "updater/administrator_install.h"
#include "updater/executable_path.h"
#include "updater/install_mode_arguments.h"
#include "updater/semver.h"
#include "updater/updater_settings.h"

namespace palvix {
namespace {

Status install(const updater::InstallModeArguments& arguments) {
  // The key comes from this executable, never from the command line.
  Configuration config = make_configuration();
  // Has to come before the settings and the version are read, since it may change the
  // configuration they are taken from.
  const BuildVariant variant = apply_build_variant(config);
  auto settings = updater::parse_updater_settings(config.plugins["updater"]);
  if (!settings) return settings.error();
  if (variant.updater_limits) settings->limits = *variant.updater_limits;
  auto running = updater::SemVer::parse(config.version);
  if (!running) return running.error();
  // The bundle replaced is the one this executable lies in, as the kernel names it.
  auto executable = updater::current_executable_path();
  if (!executable) return executable.error();
  return updater::install_as_administrator({.package_file = arguments.package_file,
                                            .signature = arguments.signature,
                                            .settings = std::move(*settings),
                                            .executable = std::move(*executable),
                                            .running_version = std::move(*running)});
}

}  // namespace

std::optional<int> run_install_mode(int argc, char** argv) {
  const std::vector<std::string_view> args(argv, argv + argc);
  const auto arguments = updater::parse_install_mode_arguments(args);
  // Two layers: an empty optional means the command line does not ask for this step, and an error
  // inside it means that it asks wrongly. The exit status keeps the cases apart: 2 for bad
  // arguments, 1 for a failed installation, 0 for success.
  if (!arguments) return std::nullopt;
  if (!*arguments) {
    std::fprintf(stderr, "%s\n", arguments->error().message.c_str());
    return 2;
  }
  const Status status = install(**arguments);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace palvix

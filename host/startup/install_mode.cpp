#include "host/startup/install_mode.h"

#include <cstdio>
#include <string_view>

#include "host/config/configuration.h"
#include "host/startup/build_variant.h"
#include "updater/administrator_install.h"
#include "updater/bundle_location.h"
#include "updater/executable_path.h"
#include "updater/updater_settings.h"

namespace palvix {
namespace {

Status install(const char* package_file, const char* signature) {
  // The key comes from this executable, never from the command line.
  Configuration config = make_configuration();
  const BuildVariant variant = apply_build_variant(config);
  auto settings = updater::parse_updater_settings(config.plugins["updater"]);
  if (!settings) return settings.error();
  if (variant.updater_limits) settings->limits = *variant.updater_limits;
  // The bundle replaced is the one this executable lies in.
  auto executable = updater::current_executable_path();
  if (!executable) return executable.error();
  auto bundle = updater::bundle_location_for(*executable);
  if (!bundle) return bundle.error();
  return updater::install_as_administrator(package_file, signature, *settings, *bundle);
}

}  // namespace

std::optional<int> run_install_mode(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != updater::kInstallModeFlag) return std::nullopt;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s %s PACKAGE SIGNATURE\n", argv[0], updater::kInstallModeFlag);
    return 2;
  }
  const Status status = install(argv[2], argv[3]);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace palvix

#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace palvix::updater {

// `palvix --install-update PACKAGE SIGNATURE`, as the administrator step is started.
struct InstallModeArguments {
  std::filesystem::path package_file;
  std::string signature;
};

// Nothing when the command line does not ask for install mode (the app then starts as usual);
// otherwise the arguments, or the usage text when they are not what the installer passes: an
// absolute package path and a signature of a sane size. Anyone may run the installed executable
// with any arguments under pkexec, so nothing else is accepted.
std::optional<Result<InstallModeArguments>> parse_install_mode_arguments(
    std::span<const std::string_view> args);

}  // namespace palvix::updater

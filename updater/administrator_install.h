#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updater/updater_settings.h"

namespace palvix::updater {

// The command line that makes the installed executable do the administrator step instead of
// starting the app: the flag, the package file, the package's signature.
inline constexpr const char* kInstallModeFlag = "--install-update";

// What the elevation runner runs: the installed executable in install mode under pkexec, so the
// prompt names Palvix's own executable rather than a shell.
std::vector<std::string> administrator_install_command(const std::filesystem::path& executable,
                                                       const std::filesystem::path& package_file,
                                                       std::string_view signature);

// The installed executable must be one the unprivileged user cannot have changed: owned by
// `owner` and writable by nobody else, in a folder of the same kind.
Status check_administrator_executable(const std::filesystem::path& executable, uid_t owner = 0);

// The administrator step itself, run with the elevated rights. Trusts nothing the user's
// account could have changed: reads the package file once into memory, verifies those bytes
// with the settings' key, unpacks them into a folder beside the bundle that only the elevated
// user can enter, gives every unpacked file to that user and swaps the folders.
Status install_as_administrator(const std::filesystem::path& package_file,
                                std::string_view signature, const UpdaterSettings& settings,
                                const std::filesystem::path& bundle_location);

}  // namespace palvix::updater

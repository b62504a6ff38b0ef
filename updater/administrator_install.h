#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updater/platform.h"
#include "updater/semver.h"
#include "updater/updater_settings.h"

namespace palvix::updater {

// The command line that makes the installed executable do the administrator step instead of
// starting the app: the flag, the package file, the package's signature.
inline constexpr const char* kInstallModeFlag = "--install-update";

// The account that must own what the administrator step replaces.
inline constexpr uid_t kAdministratorAccount = 0;

// What the elevation runner runs: the installed executable in install mode under pkexec, so the
// prompt names Palvix's own executable rather than a shell.
std::vector<std::string> administrator_install_command(const std::filesystem::path& executable,
                                                       const std::filesystem::path& package_file,
                                                       std::string_view signature);

// The installed executable must be one the unprivileged user cannot have changed or swapped: a
// regular file that it, its bundle and every folder above belong to `owner` and nobody else
// may write (see protected_path.h).
Status check_administrator_executable(const std::filesystem::path& executable,
                                      uid_t owner = kAdministratorAccount);

// The administrator step, run with the elevated rights by `executable` in install mode.
struct AdministratorInstall {
  std::filesystem::path package_file;
  std::string signature;
  UpdaterSettings settings;
  std::filesystem::path executable;  // the running executable; its bundle is replaced
  SemVer running_version;
  Platform platform = Platform::current();
};

// Trusts nothing the user's account could have changed: checks its own executable and bundle
// first, reads the package file once into memory, verifies those bytes with the settings' key,
// accepts only a signed release of this platform newer than the running one (never a
// downgrade, whatever the page asked for), unpacks it into a folder beside the bundle that only
// the elevated user can enter, gives every unpacked file to that user and swaps the folders.
Status install_as_administrator(const AdministratorInstall& install);

}  // namespace palvix::updater

/*
 * Tries a fixed list of system folders in order and makes the test folder in the first that passes
 * check_protected_path and accepts a new folder; path_ stays empty otherwise, which also tells the
 * destructor to remove nothing.
 */
#include "tests/updater/protected_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "updater/administrator_install.h"
#include "updater/protected_path.h"

namespace palvix::updater::testing {

ProtectedFolder::ProtectedFolder() {
  if (::geteuid() != kAdministratorAccount) return;
  for (const char* place : {"/var/lib", "/var/cache", "/opt", "/root"}) {
    if (!check_protected_path(place, kAdministratorAccount)) continue;
    std::string pattern = std::string(place) + "/palvix-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) continue;
    path_ = pattern;
    // mkdtemp creates the folder with mode 0700, so the promised 0755 is set separately.
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
    return;
  }
}

ProtectedFolder::~ProtectedFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace palvix::updater::testing

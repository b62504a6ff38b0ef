#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/platform.h"
#include "updater/semver.h"

namespace palvix::updater {

// The release a package's signature vouches for, read from its trusted comment, which the
// release script writes as "Palvix <version> <os>-<arch>". Unlike the manifest, nothing but
// the signing key can change it.
struct SignedRelease {
  SemVer version;
  std::string platform;
};

Result<SignedRelease> parse_signed_release(std::string_view trusted_comment);

// "<os>-<arch>", the platform as signed releases name it.
std::string signed_platform_name(const Platform& platform);

// What an installation accepts: a package of this platform that is newer than the running
// version, and, when a manifest offered it, of exactly the offered version. Downgrades are
// the page's choice on the user's own installation only.
struct AcceptedRelease {
  SemVer running;
  Platform platform = Platform::current();
  std::optional<SemVer> offered;
  bool allow_downgrades = false;
};

Status check_signed_release(std::string_view trusted_comment, const AcceptedRelease& accepted);

}  // namespace palvix::updater

/*
 * Decides from a package's trusted comment whether this installation accepts the package. The
 * comment is split into product, version and platform, then compared with the platform, the
 * offered version if there is one, and the running version, in that order. The first mismatch
 * supplies the error message.
 */
#include "updater/signed_release.h"

#include <vector>

namespace palvix::updater {
namespace {

constexpr std::string_view kProduct = "Palvix";

// Splits at every single space, so a doubled, leading or trailing space yields an empty word. The
// exact count and the tests in parse_signed_release then reject such a comment.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  while (true) {
    const std::size_t space = text.find(' ');
    words.push_back(text.substr(0, space));
    if (space == std::string_view::npos) return words;
    text.remove_prefix(space + 1);
  }
}

}  // namespace

Result<SignedRelease> parse_signed_release(std::string_view trusted_comment) {
  // Every malformed comment gives this same error; the version parser's own message is dropped.
  const Error unnamed{"The update package's signature does not name a Palvix release"};
  const auto words = words_of(trusted_comment);
  if (words.size() != 3 || words[0] != kProduct || words[2].empty()) return unnamed;
  auto version = SemVer::parse(words[1]);
  if (!version) return unnamed;
  return SignedRelease{std::move(*version), std::string(words[2])};
}

std::string signed_platform_name(const Platform& platform) {
  return platform.os + "-" + platform.arch;
}

Status check_signed_release(std::string_view trusted_comment, const AcceptedRelease& accepted) {
  auto release = parse_signed_release(trusted_comment);
  if (!release) return release.error();
  const std::string own_platform = signed_platform_name(accepted.platform);
  if (release->platform != own_platform) {
    return Error{"The update package is made for " + release->platform + ", not for this " +
                 own_platform + " computer"};
  }
  const std::string signed_version = release->version.to_string();
  if (accepted.offered && release->version != *accepted.offered) {
    return Error{"The update package holds Palvix " + signed_version +
                 ", not the offered version " + accepted.offered->to_string()};
  }
  // Even with downgrades allowed, the running version itself is refused. Build metadata counts in
  // both comparisons, so 1.2.0+2 is newer than 1.2.0+1.
  const bool acceptable = accepted.allow_downgrades ? release->version != accepted.running
                                                    : release->version > accepted.running;
  if (!acceptable) {
    return Error{"The update package holds Palvix " + signed_version +
                 ", which is not newer than the running version " + accepted.running.to_string()};
  }
  return ok_status();
}

}  // namespace palvix::updater

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace palvix::updater::testing {

// Standard base64 with padding, as the settings and manifests carry minisign files.
std::string to_base64(const std::string& bytes);

// The trusted comment the release script signs: "Palvix <version> <os>-<arch>", this machine's
// platform unless another is named.
std::string release_comment(const std::string& version, const std::string& platform = "");

// A throwaway key pair made by the stock minisign tool, without a password.
class MinisignKey {
 public:
  explicit MinisignKey(const std::filesystem::path& dir);

  // Base64 of the public-key file, the form of the `pubkey` setting.
  std::string pubkey_base64() const;

  // The text of a .minisig file for `data`: prehashed by default, legacy on request.
  std::string sign(const std::vector<std::uint8_t>& data, bool legacy = false,
                   const std::string& trusted_comment = "palvix test release") const;

 private:
  std::filesystem::path dir_;
};

}  // namespace palvix::updater::testing

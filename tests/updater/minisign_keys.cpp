/*
 * Creates key pairs and signatures by running the minisign command-line tool and reading back the
 * files it writes. The constructor leaves key.pub and key.sec in its folder. Later calls to
 * pubkey_base64() and sign() use them there, so the folder must stay in place as long as the
 * object is used.
 */
#include "tests/updater/minisign_keys.h"

#include <sodium.h>

#include <atomic>
#include <stdexcept>

#include "tests/support/temp_folder.h"
#include "tests/updater/quiet_command.h"
#include "updater/signed_release.h"

namespace palvix::updater::testing {

using test_support::read_file;
using test_support::write_file;

std::string to_base64(const std::string& bytes) {
  // The reported length counts the NUL that libsodium appends: 2 bytes need 4 characters plus 1,
  // giving 5.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

MinisignKey::MinisignKey(const std::filesystem::path& dir) : dir_(dir) {
  std::filesystem::create_directories(dir_);
  run_quietly({"/usr/bin/minisign", "-G", "-f", "-W", "-p", (dir_ / "key.pub").string(), "-s",
               (dir_ / "key.sec").string()});
}

std::string MinisignKey::pubkey_base64() const {
  return to_base64(read_file(dir_ / "key.pub"));
}

std::string release_comment(const std::string& version, const std::string& platform) {
  return "Palvix " + version + " " +
         (platform.empty() ? signed_platform_name(Platform::current()) : platform);
}

std::string MinisignKey::sign(const std::vector<std::uint8_t>& data, bool legacy,
                              const std::string& trusted_comment) const {
  // Shared by the keys of the process, so two calls do not write the same data-N file.
  static std::atomic<int> counter{0};
  const auto file = dir_ / ("data-" + std::to_string(counter++));
  write_file(file, std::string(data.begin(), data.end()));
  std::vector<std::string> argv{
      "/usr/bin/minisign", "-S", "-s",         (dir_ / "key.sec").string(), "-t",
      trusted_comment,     "-m", file.string()};
  if (legacy) argv.insert(argv.begin() + 2, "-l");
  run_quietly(argv);
  // minisign puts the signature beside its input, with .minisig appended to the name.
  return read_file(file.string() + ".minisig");
}

}  // namespace palvix::updater::testing

#include "updater/install_mode_arguments.h"

#include "updater/administrator_install.h"

namespace palvix::updater {
namespace {

// A minisign signature file in base64 is about 400 characters; a long trusted comment fits too.
constexpr std::size_t kLongestSignature = 16 * 1024;

}  // namespace

std::optional<Result<InstallModeArguments>> parse_install_mode_arguments(
    std::span<const std::string_view> args) {
  if (args.size() < 2 || args[1] != kInstallModeFlag) return std::nullopt;
  const std::string program = args[0].empty() ? "palvix" : std::string(args[0]);
  const Error usage{"usage: " + program + " " + kInstallModeFlag + " PACKAGE SIGNATURE"};
  if (args.size() != 4) return usage;
  const std::filesystem::path package_file(args[2]);
  if (!package_file.is_absolute() || args[3].empty() || args[3].size() > kLongestSignature) {
    return usage;
  }
  return InstallModeArguments{package_file, std::string(args[3])};
}

}  // namespace palvix::updater

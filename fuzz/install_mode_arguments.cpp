// The install mode's command line, which anyone may hand the installed executable under pkexec,
// and the signed release check that decides what that step may install:
//   <argv[0]>\0<argv[1]>\0...\0<trusted comment>
// The last part plays a verified signature's trusted comment; the ones before it are argv.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "updater/administrator_install.h"
#include "updater/install_mode_arguments.h"
#include "updater/signed_release.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace palvix::updater;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() < 8) {
    const std::size_t end = input.find('\0');
    parts.push_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  const std::string_view comment = parts.back();
  parts.pop_back();

  const auto arguments = parse_install_mode_arguments(parts);
  if (!arguments) {
    FUZZ_CHECK(parts.size() < 2 || parts[1] != kInstallModeFlag);
  } else if (*arguments) {
    FUZZ_CHECK(parts.size() == 4 && (*arguments)->package_file.is_absolute() &&
               !(*arguments)->signature.empty());
  }

  // Whatever the comment says, the root step installs only a newer release of this platform.
  const Platform here = Platform::current();
  const SemVer running = *SemVer::parse("1.4.0");
  const bool accepted = check_signed_release(comment, {.running = running,
                                                       .platform = here,
                                                       .offered = std::nullopt,
                                                       .allow_downgrades = false})
                            .ok();
  const auto release = parse_signed_release(comment);
  FUZZ_CHECK(!accepted || (release && release->platform == signed_platform_name(here) &&
                           release->version > running));
  if (release && release->platform == signed_platform_name(here)) {
    FUZZ_CHECK(accepted == (release->version > running));
  }
  return 0;
}

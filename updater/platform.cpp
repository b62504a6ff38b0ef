/*
 * Fixes the operating system and architecture at compile time and builds manifest keys from them.
 */
#include "updater/platform.h"

namespace palvix::updater {

Platform Platform::current() {
#if defined(__APPLE__)
  const char* os = "darwin";
#elif defined(__linux__)
  const char* os = "linux";
#else
#error "unsupported operating system"
#endif
#if defined(__x86_64__)
  const char* arch = "x86_64";
#elif defined(__aarch64__)
  const char* arch = "aarch64";
#else
#error "unsupported architecture"
#endif
  return Platform{os, arch, "app"};
}

// The more specific key comes first, for example "linux-x86_64-app" before "linux-x86_64".
std::vector<std::string> Platform::fallback_keys() const {
  return {os + "-" + arch + "-" + bundle_type, os + "-" + arch};
}

}  // namespace palvix::updater

/*
 * Asks the operating system for the path of the running program, through dyld on macOS and the
 * /proc link elsewhere.
 */
#include "updater/executable_path.h"

#include <cerrno>
#include <system_error>

#include "base/os_error.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <vector>
#endif

namespace palvix::updater {

Result<std::filesystem::path> current_executable_path() {
#if defined(__APPLE__)
  uint32_t size = 0;
  // With a zero size this call fails but stores the needed length, which sizes the buffer for the
  // second call.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1);
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return Error{os_error_text(ENAMETOOLONG)};
  std::error_code error;
  // Resolves links and relative parts, which dyld may leave in the path.
  auto path = std::filesystem::canonical(buffer.data(), error);
  if (error) return Error{os_error_text(error)};
  return path;
#else
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Error{os_error_text(error)};
  return path;
#endif
}

}  // namespace palvix::updater

#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_check.h"

// One private folder under $TMPDIR (or /tmp) per fuzzing process, made on first use and removed
// when the process exits, for targets that need real files.
inline const std::string& fuzz_scratch_root() {
  static const std::string root = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/palvix-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(path.data()) != nullptr);
    static const std::string remove_at_exit = path;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(remove_at_exit, ignored);
    });
    return path;
  }();
  return root;
}

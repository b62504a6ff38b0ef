#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace palvix::commands {

// The largest file a command reads whole. The page takes a file's bytes as one ArrayBuffer, and
// the web view's script engine (WebKitGTK 2.50) makes one of at most 2^32 bytes, throwing a
// RangeError for a single byte more: a larger file could never reach the page, so it is refused
// before a byte is read rather than after the host has spent the memory.
inline constexpr std::uint64_t kLargestReadableFile = std::uint64_t{4} << 30;

// "<name> is too large to open (<size in words>)."
Error too_large_error(const std::string& path, std::uint64_t size);

// A byte count as people read it: "512 bytes", "12 KB", "3.4 MB", "100.0 GB" (units of 1024).
std::string size_in_words(std::uint64_t size);

}  // namespace palvix::commands

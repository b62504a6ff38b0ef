#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/commands/file_identity.h"

namespace palvix::commands {

// The most one chunk may ask for: large enough that few round trips read a big file, small
// enough that no read holds much of it.
inline constexpr std::size_t kLargestPdfChunk = 64 * 1024 * 1024;

// Appends to `out` up to `length` bytes of the regular file at `path` from `offset` (fewer at
// its end) and returns the file's identity. With `expected`, a file that is no longer that one
// is refused before a byte is read, and a file that changes while it is read is refused after.
// Opened without blocking: a FIFO or device is refused.
Result<FileIdentity> read_pdf_chunk(const std::string& path, std::uint64_t offset,
                                    std::size_t length, const std::optional<FileIdentity>& expected,
                                    std::vector<std::uint8_t>& out);

}  // namespace palvix::commands

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "host/commands/file_dialogs.h"

namespace palvix::commands {

using Bytes = std::vector<std::uint8_t>;

struct PdfFilePayload {
  std::string name;        // valid UTF-8, the entry's own name
  std::string path;        // folder joined with name, invalid UTF-8 replaced by U+FFFD
  std::uint64_t size = 0;  // lstat size
};

struct PdfFolderPayload {
  std::string path;  // lossy UTF-8 text of the chosen folder
  std::vector<PdfFilePayload> files;
};

// Errors carry "<strerror text> (os error N)" or "file name contained an unexpected NUL byte".
std::string greet(std::string_view name);
Result<Bytes> read_pdf_file(const std::string& path);
Result<std::vector<PdfFilePayload>> read_pdf_files_from_folder(const std::string& folder);
Result<std::optional<PdfFolderPayload>> select_pdf_folder(FileDialogs& dialogs);
Result<bool> save_pdf_file(FileDialogs& dialogs, std::span<const std::uint8_t> bytes);
Status delete_pdf_file(const std::string& path);
Status overwrite_pdf_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace palvix::commands

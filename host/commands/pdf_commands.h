#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "host/commands/file_dialogs.h"
#include "host/commands/file_identity.h"
#include "host/commands/file_replacement.h"

namespace palvix::commands {

using Bytes = std::vector<std::uint8_t>;

struct PdfFilePayload {
  std::string name;        // valid UTF-8, the entry's own name
  std::string path;        // folder joined with name, exactly the bytes that name the file
  std::uint64_t size = 0;  // lstat size
};

struct PdfFolderPayload {
  std::string path;  // the chosen folder, valid UTF-8
  std::vector<PdfFilePayload> files;
};

struct PdfFileContents {
  Bytes bytes;
  FileIdentity identity;  // of the file the bytes came from
};

// Errors carry "<strerror text> (os error N)", "file name contained an unexpected NUL byte", or
// a sentence for the user that names the file (not a regular file, too large, changed on disk).
// With `expected`, a command refuses, doing nothing, when the path no longer names that file.
std::string greet(std::string_view name);
Result<FileIdentity> pdf_file_identity(const std::string& path);
Result<PdfFileContents> read_pdf_file(const std::string& path,
                                      const std::optional<FileIdentity>& expected = std::nullopt);
// Refuses a folder whose path is not valid UTF-8: a lossy path would name another file.
Result<std::vector<PdfFilePayload>> read_pdf_files_from_folder(const std::string& folder);
// The command: the listing of the folder at `path`.
Result<std::vector<PdfFilePayload>> read_pdf_folder(const std::string& path);
// Only the dialog: the chosen folder is listed with read_pdf_files_from_folder.
std::optional<std::string> pick_pdf_folder(FileDialogs& dialogs);
Result<PdfFolderPayload> list_picked_folder(const std::string& folder);
// Only the dialog: nullopt when the user cancels; the bytes are written with save_pdf_file_to.
std::optional<std::string> choose_pdf_save_path(FileDialogs& dialogs);
Status save_pdf_file_to(const std::string& path, std::span<const std::uint8_t> bytes);
Status delete_pdf_file(const std::string& path,
                       const std::optional<FileIdentity>& expected = std::nullopt);
// The answer names the file as written, and whether it could keep the old owner and group.
Result<ReplacedFile> overwrite_pdf_file(const std::string& path,
                                        std::span<const std::uint8_t> bytes,
                                        const std::optional<FileIdentity>& expected = std::nullopt);

}  // namespace palvix::commands

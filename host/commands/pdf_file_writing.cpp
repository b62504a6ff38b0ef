/*
 * Asks where to save a PDF and writes its bytes, leaving both kinds of write to
 * replace_file_contents. Only the overwrite passes on an expected identity and returns the details
 * of the replaced file; saving reduces them to success or error.
 */
#include "host/commands/file_replacement.h"
#include "host/commands/pdf_commands.h"

namespace palvix::commands {

std::optional<std::string> choose_pdf_save_path(FileDialogs& dialogs) {
  const SaveDialogOptions options{"concatenated.pdf", "PDF", {"pdf"}};
  return dialogs.choose_save_path(options);
}

Status save_pdf_file_to(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (auto written = replace_file_contents(path, bytes); !written) return written.error();
  return ok_status();
}

Result<ReplacedFile> overwrite_pdf_file(const std::string& path,
                                        std::span<const std::uint8_t> bytes,
                                        const std::optional<FileIdentity>& expected) {
  return replace_file_contents(path, bytes, expected);
}

}  // namespace palvix::commands

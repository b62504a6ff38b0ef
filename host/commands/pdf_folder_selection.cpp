#include "base/utf8.h"
#include "host/commands/pdf_commands.h"

namespace palvix::commands {

Result<std::optional<PdfFolderPayload>> select_pdf_folder(FileDialogs& dialogs) {
  const std::optional<std::string> folder = dialogs.pick_folder();
  if (!folder) return std::optional<PdfFolderPayload>();

  auto files = read_pdf_files_from_folder(*folder);
  if (!files) return files.error();
  return std::optional<PdfFolderPayload>(
      PdfFolderPayload{utf8_lossy(*folder), std::move(files).value()});
}

}  // namespace palvix::commands

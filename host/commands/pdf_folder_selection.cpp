#include "base/utf8.h"
#include "host/commands/pdf_commands.h"

namespace palvix::commands {

std::optional<std::string> pick_pdf_folder(FileDialogs& dialogs) {
  return dialogs.pick_folder();
}

Result<PdfFolderPayload> list_picked_folder(const std::string& folder) {
  auto files = read_pdf_files_from_folder(folder);
  if (!files) return files.error();
  // The listing refused a path that is not UTF-8, so the path is already text.
  return PdfFolderPayload{folder, std::move(files).value()};
}

}  // namespace palvix::commands

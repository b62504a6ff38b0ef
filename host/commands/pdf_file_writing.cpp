#include "host/commands/file_replacement.h"
#include "host/commands/pdf_commands.h"

namespace palvix::commands {

Result<bool> save_pdf_file(FileDialogs& dialogs, std::span<const std::uint8_t> bytes) {
  const SaveDialogOptions options{"concatenated.pdf", "PDF", {"pdf"}};
  const std::optional<std::string> path = dialogs.choose_save_path(options);
  if (!path) return false;

  if (auto written = replace_file_contents(*path, bytes); !written) return written.error();
  return true;
}

Status overwrite_pdf_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  return replace_file_contents(path, bytes);
}

}  // namespace palvix::commands

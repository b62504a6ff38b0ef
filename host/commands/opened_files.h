#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/commands/pdf_commands.h"

namespace palvix::commands {

// Files handed to the app from outside (its command line, "Open With" in a file manager),
// sorted the way the page adds files: PDFs become entries that live on disk, like a folder's.
struct OpenedFiles {
  std::vector<PdfFilePayload> files;  // in the order given
  std::size_t not_pdf = 0;            // readable, but neither named nor starting like a PDF
  std::size_t unreadable = 0;         // missing, not permitted, or a path the page cannot name
};

// Opens each path without blocking (a FIFO or a device never hangs the caller) and reads at
// most its first kilobyte. A PDF is a regular file named *.pdf or one whose first kilobyte
// holds the "%PDF-" header, so a PDF without the extension, which a file manager offers by its
// content, is taken too.
OpenedFiles check_opened_files(const std::vector<std::string>& paths);

// {"files": [PdfFilePayload...], "notPdf": n, "unreadable": n}
void to_json(nlohmann::ordered_json& json, const OpenedFiles& opened);

}  // namespace palvix::commands

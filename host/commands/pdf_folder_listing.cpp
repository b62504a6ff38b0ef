/*
 * Lists the PDFs directly inside a folder, sorted by name. Each directory entry passes through a
 * chain of filters: it must lead to a regular file, have a PDF extension and carry a valid UTF-8
 * name. Entries that fail a filter are left out silently, while a failing system call on the
 * directory itself ends the listing with an error.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "base/os_error.h"
#include "base/utf8.h"
#include "host/commands/path_nul_check.h"
#include "host/commands/pdf_commands.h"

namespace palvix::commands {
namespace {

// Owns the DIR and closes it on every return path. Copying is deleted because two owners would
// close the same stream twice.
class DirectoryStream {
 public:
  explicit DirectoryStream(DIR* dir) : dir_(dir) {}
  ~DirectoryStream() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// Adds a slash only where one is missing: "/a" and "b.pdf" give "/a/b.pdf", "/" gives "/b.pdf",
// and an empty folder leaves the bare name.
std::string join_path(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// `lower` must already be lower case, as only `text` is folded. Only A to Z are folded, so the
// locale has no influence.
bool ascii_equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool has_pdf_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // No dot, or a leading dot only (".pdf" is a hidden file without an extension).
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return is_valid_utf8(extension) && ascii_equals_ignoring_case(extension, "pdf");
}

// A link whose target is missing makes stat fail and so counts as no regular file.
bool is_regular_file_following_links(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

Result<std::vector<PdfFilePayload>> read_pdf_files_from_folder(const std::string& folder) {
  if (auto checked = ensure_no_nul_byte(folder); !checked) return checked.error();
  // The page keeps paths as text: a lossy conversion of this one could name another folder.
  if (!is_valid_utf8(folder)) {
    return Error{"Cannot list " + utf8_lossy(folder) +
                 ": the folder's path is not valid UTF-8 text."};
  }

  DirectoryStream dir(::opendir(folder.c_str()));
  if (dir.get() == nullptr) return last_os_error();

  std::vector<PdfFilePayload> files;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end.
    // Without this reset, a value left by an earlier call, such as a failed stat, would look like
    // a read error.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return last_os_error();
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;

    const std::string path = join_path(folder, name);
    if (!is_regular_file_following_links(path)) continue;
    if (!has_pdf_extension(name)) continue;

    // The size is the entry's own: a link reports its own length, not its target's.
    struct stat own_status {};
    if (::lstat(path.c_str(), &own_status) != 0) return last_os_error();

    // The page keeps names and paths as text, so a name that is not UTF-8 could not be handed back
    // unchanged.
    if (!is_valid_utf8(name)) continue;

    files.push_back(
        PdfFilePayload{std::string(name), path, static_cast<std::uint64_t>(own_status.st_size)});
  }

  // readdir promises no order. The comparison is by bytes, so "B.pdf" comes before "a.pdf".
  std::stable_sort(
      files.begin(), files.end(),
      [](const PdfFilePayload& a, const PdfFilePayload& b) { return a.name < b.name; });
  return files;
}

Result<std::vector<PdfFilePayload>> read_pdf_folder(const std::string& path) {
  return read_pdf_files_from_folder(path);
}

}  // namespace palvix::commands

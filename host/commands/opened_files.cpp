/*
 * Sorts paths into PDFs, other files and unreadable ones, and turns the result into JSON. Each
 * path is opened once, and its type and size come from that one descriptor; the content is read
 * only when the name does not settle the matter. A path that fails is just counted, so it never
 * stops the ones after it.
 */
#include "host/commands/opened_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/file_descriptor.h"
#include "base/utf8.h"
#include "host/commands/pdf_payload_json.h"

namespace palvix::commands {

namespace {

enum class Kind { Pdf, NotPdf, Unreadable };

// The result points into `path`, which must outlive it. "/a/b.pdf/" gives "b.pdf", and "/" alone
// gives an empty name.
std::string_view base_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool named_like_pdf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // The dot counts among the four: "a.pdf" has size 5 and its dot at 1, so 5 - 1 = 4 passes.
  // ".pdf" fails, as its dot is at 0.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4) return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "pdf";
}

// Readers accept the header anywhere in the first kilobyte, after junk such as a mail header.
bool starts_like_pdf(int fd) {
  char head[1024];
  std::size_t filled = 0;
  // One read may return less than asked, so it goes on until the buffer is full or the file ends.
  // An error also ends it, and the bytes read so far decide.
  while (filled < sizeof head) {
    const ssize_t count = ::read(fd, head + filled, sizeof head - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    filled += static_cast<std::size_t>(count);
  }
  return std::string_view(head, filled).find("%PDF-") != std::string_view::npos;
}

Kind check(const std::string& path, std::uint64_t& size) {
  if (path.empty() || path.find('\0') != std::string::npos || !is_valid_utf8(path)) {
    return Kind::Unreadable;
  }
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.is_open()) return Kind::Unreadable;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return Kind::Unreadable;
  if (!S_ISREG(status.st_mode)) return Kind::NotPdf;
  // open followed links, so this is the target's size. It is set before the name is judged, since
  // both ways to Kind::Pdf need it.
  size = static_cast<std::uint64_t>(status.st_size);
  if (named_like_pdf(base_name(path))) return Kind::Pdf;
  return starts_like_pdf(file.get()) ? Kind::Pdf : Kind::NotPdf;
}

}  // namespace

OpenedFiles check_opened_files(const std::vector<std::string>& paths) {
  OpenedFiles opened;
  for (const std::string& path : paths) {
    std::uint64_t size = 0;
    switch (check(path, size)) {
      case Kind::Pdf:
        opened.files.push_back(PdfFilePayload{std::string(base_name(path)), path, size});
        break;
      case Kind::NotPdf:
        ++opened.not_pdf;
        break;
      case Kind::Unreadable:
        ++opened.unreadable;
        break;
    }
  }
  return opened;
}

void to_json(nlohmann::ordered_json& json, const OpenedFiles& opened) {
  json = nlohmann::ordered_json::object();
  json["files"] = opened.files;
  json["notPdf"] = opened.not_pdf;
  json["unreadable"] = opened.unreadable;
}

}  // namespace palvix::commands

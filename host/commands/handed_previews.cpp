/*
 * Holds PDF files that a preview frame hands over by PUT and serves them back by GET, whole or in
 * ranges. Each is written to a file without a name and kept in a short list under its frame
 * number. Requests that fit neither form get nullopt. The list is shared between storing and
 * serving, so both touch it only under the mutex.
 */
#include "host/commands/handed_previews.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "host/commands/file_replacement.h"
#include "host/commands/pdf_range_answer.h"

namespace palvix::commands {

namespace {

constexpr std::size_t kFilesHeld = 2;
constexpr std::string_view kDocumentSuffix = "/document";

// A frame's number: digits only, as the page makes them.
bool is_frame_number(std::string_view text) {
  return !text.empty() && text.size() <= 16 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// An unlinked file in `dir` that only this process can reach, or -1.
int unnamed_file(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors can mean that unnamed files aren't supported, so a named file is made and
  // unlinked at once. A missing folder gives ENOENT too, and then mkostemp fails as well.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT)) return fd;
  std::string name = dir + "/palvix-preview-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

HandedPreviews::HandedPreviews(std::string frame_origin, std::string temp_dir)
    : frame_origin_(std::move(frame_origin)), temp_dir_(std::move(temp_dir)) {
  if (temp_dir_.empty()) {
    // With an error code the lookup reports failure without throwing, and /tmp takes over.
    std::error_code error;
    temp_dir_ = std::filesystem::temp_directory_path(error).string();
    if (error || temp_dir_.empty()) temp_dir_ = "/tmp";
  }
}

std::optional<WebResponse> HandedPreviews::answer(const WebRequest& request) {
  std::string_view path(request.uri);
  // The slash must follow directly, or an origin ending in port 80 would also match port 8080.
  if (!path.starts_with(frame_origin_) || path.size() <= frame_origin_.size() ||
      path[frame_origin_.size()] != '/') {
    return std::nullopt;
  }
  path.remove_prefix(frame_origin_.size() + 1);
  path = path.substr(0, path.find_first_of("?#"));
  if (request.method == "PUT" && is_frame_number(path)) return hold(std::string(path), request);
  if (path.ends_with(kDocumentSuffix)) {
    path.remove_suffix(kDocumentSuffix.size());
    if (is_frame_number(path) && (request.method == "GET" || request.method.empty())) {
      return show(std::string(path), request);
    }
  }
  return std::nullopt;
}

WebResponse HandedPreviews::hold(const std::string& frame, const WebRequest& request) {
  // Only the frame's own documents hand files over. The web view sets the Origin of a request
  // from another origin itself, and sends none from the frame's own.
  const auto origin = request.header("Origin");
  if (origin && *origin != frame_origin_) {
    return plain_text_answer(403, "Only the preview frame hands over files to preview.");
  }
  const int fd = unnamed_file(temp_dir_);
  auto file = std::make_shared<FileBody>(fd, request.body.size());
  if (fd < 0 || !write_all(fd, request.body)) {
    return plain_text_answer(507, "The file could not be held for its preview.");
  }
  // Locked only after the write, so a large file doesn't hold up requests for other previews.
  std::lock_guard lock(mutex_);
  // A frame's earlier file goes first, so handing over again costs no other frame its place. With
  // 1 and 2 held, a new file for 1 leaves 2, 1; one for 3 then drops 2.
  std::erase_if(held_, [&](const Held& held) { return held.frame == frame; });
  if (held_.size() >= kFilesHeld) held_.pop_front();
  held_.push_back(Held{frame, std::move(file)});
  return plain_text_answer(204, "");
}

WebResponse HandedPreviews::show(const std::string& frame, const WebRequest& request) const {
  int fd = -1;
  std::uint64_t size = 0;
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(held_.begin(), held_.end(),
                              [&](const Held& held) { return held.frame == frame; });
    if (found == held_.end()) return plain_text_answer(404, "This preview is no longer available.");
    // Each answer holds a descriptor of its own, closed once the web view has read it.
    fd = ::fcntl(found->file->fd, F_DUPFD_CLOEXEC, 0);
    size = found->file->length;
  }
  if (fd < 0) return plain_text_answer(503, "This preview cannot be read now.");
  return answer_pdf_range(std::make_shared<FileBody>(fd, size), size, request.header("Range"));
}

}  // namespace palvix::commands

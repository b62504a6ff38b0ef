#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/web_message.h"
#include "host/commands/file_identity.h"

namespace palvix::commands {

// The scheme from which the web view shows files on disk: "palvix-pdf://<token>/<name>".
inline constexpr std::string_view kPdfPreviewScheme = "palvix-pdf";

// Files on disk that the page may show in its preview, each under a URL that only its token
// names: the page cannot ask the scheme for any other file. The bytes come from the file as
// the web view reads them, and only while it is still the file that was loaded. Any thread.
class PdfPreviews {
 public:
  // The URL that shows `path` while it is the file `expected`.
  Result<std::string> open(const std::string& path, const FileIdentity& expected);
  // The URL names nothing from now on.
  void release(std::string_view url);
  // The scheme's answer to `uri`: the file as application/pdf, or a short text with 404 (no
  // such preview) or 409 (the file changed). `page_origin` is the app page's, which may read it.
  // With a `range` header ("bytes=0-1023"), only that part (206), or 416 past the end. The body
  // is the open file, read as the web view asks: call this off the main thread, as a stalled
  // mount would stop it in open().
  WebResponse answer(std::string_view uri, std::optional<std::string_view> range,
                     std::string_view page_origin) const;
  WebResponse answer(std::string_view uri, std::string_view page_origin) const;

  std::size_t open_count() const;

 private:
  struct Preview {
    std::string path;
    FileIdentity identity;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Preview, std::less<>> previews_;
  std::deque<std::string> order_;  // oldest first
};

}  // namespace palvix::commands

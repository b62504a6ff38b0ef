#include "host/commands/pdf_previews.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "base/os_error.h"
#include "host/commands/path_nul_check.h"

namespace palvix::commands {

namespace {

// The preview shows one file at a time; a few more cover URLs still being swapped.
constexpr std::size_t kMostPreviews = 8;

std::string url_prefix() {
  return std::string(kPdfPreviewScheme) + "://";
}

// The file name as a URL path segment: unreserved characters as they are, the rest escaped.
std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 0xF]);
    }
  }
  return encoded;
}

// The token of a preview URL: the part between "palvix-pdf://" and the next "/".
std::string_view token_of(std::string_view url) {
  const std::string prefix = url_prefix();
  if (!url.starts_with(prefix)) return {};
  url.remove_prefix(prefix.size());
  return url.substr(0, url.find_first_of("/?#"));
}

// The app's page may read what it may show (its frame needs no such permission).
void allow_page(WebResponse& response, std::string_view page_origin) {
  response.add_header("Access-Control-Allow-Origin", std::string(page_origin));
}

WebResponse text_answer(int status, std::string text, std::string_view page_origin) {
  WebResponse response;
  response.status = status;
  allow_page(response, page_origin);
  response.add_header("Content-Type", "text/plain; charset=utf-8");
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace

Result<std::string> PdfPreviews::open(const std::string& path, const FileIdentity& expected) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || identity_of(status) != expected) {
    return changed_on_disk_error(path);
  }
  unsigned char random[16] = {};
  if (::getentropy(random, sizeof random) != 0) return last_os_error();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : random) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0xF]);
  }
  std::lock_guard lock(mutex_);
  if (order_.size() >= kMostPreviews) {
    previews_.erase(order_.front());
    order_.pop_front();
  }
  previews_.emplace(token, Preview{path, expected});
  order_.push_back(token);
  return url_prefix() + token + "/" + percent_encoded(path.substr(path.rfind('/') + 1));
}

void PdfPreviews::release(std::string_view url) {
  const std::string token(token_of(url));
  std::lock_guard lock(mutex_);
  if (previews_.erase(token) > 0) std::erase(order_, token);
}

WebResponse PdfPreviews::answer(std::string_view uri, std::string_view page_origin) const {
  Preview preview;
  {
    std::lock_guard lock(mutex_);
    auto found = previews_.find(token_of(uri));
    if (found == previews_.end())
      return text_answer(404, "This preview is no longer available.", page_origin);
    preview = found->second;
  }
  const int fd = ::open(preview.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  auto body = std::make_shared<FileBody>(fd, 0);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      identity_of(status) != preview.identity) {
    return text_answer(409, changed_on_disk_error(preview.path).message, page_origin);
  }
  body->length = static_cast<std::uint64_t>(status.st_size);
  WebResponse response;
  allow_page(response, page_origin);
  response.add_header("Content-Type", "application/pdf");
  response.file_body = std::move(body);
  return response;
}

std::size_t PdfPreviews::open_count() const {
  std::lock_guard lock(mutex_);
  return previews_.size();
}

}  // namespace palvix::commands

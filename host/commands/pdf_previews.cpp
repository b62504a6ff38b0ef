#include "host/commands/pdf_previews.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "base/os_error.h"
#include "base/random_token.h"
#include "host/commands/path_nul_check.h"
#include "host/commands/pdf_range_answer.h"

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

// The app's page may read what it may show (its frame needs no such permission), ask for a
// range of it, and see which range it got.
void allow_page(WebResponse& response, std::string_view page_origin) {
  response.add_header("Access-Control-Allow-Origin", std::string(page_origin));
  response.add_header("Access-Control-Allow-Headers", "Range");
  response.add_header("Access-Control-Expose-Headers", "Content-Range, Accept-Ranges");
}

WebResponse text_answer(int status, std::string_view text, std::string_view page_origin) {
  WebResponse response = plain_text_answer(status, text);
  allow_page(response, page_origin);
  return response;
}

}  // namespace

Result<std::string> PdfPreviews::open(const std::string& path, const FileIdentity& expected) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  if (auto same = ensure_same_file(path, expected, path); !same) return same.error();
  auto token = random_hex_token(16);
  if (!token) return token.error();
  std::lock_guard lock(mutex_);
  if (order_.size() >= kMostPreviews) {
    previews_.erase(order_.front());
    order_.pop_front();
  }
  previews_.emplace(*token, Preview{path, expected});
  order_.push_back(*token);
  return url_prefix() + *token + "/" + percent_encoded(path.substr(path.rfind('/') + 1));
}

void PdfPreviews::release(std::string_view url) {
  const std::string token(token_of(url));
  std::lock_guard lock(mutex_);
  if (previews_.erase(token) > 0) std::erase(order_, token);
}

WebResponse PdfPreviews::answer(std::string_view uri, std::string_view page_origin) const {
  return answer(uri, std::nullopt, page_origin);
}

WebResponse PdfPreviews::answer(const WebRequest& request, std::string_view page_origin) const {
  // A preflight before a ranged fetch from the page: the headers alone, no file opened.
  if (request.method == "OPTIONS") {
    WebResponse response;
    response.status = 204;
    allow_page(response, page_origin);
    return response;
  }
  return answer(request.uri, request.header("Range"), page_origin);
}

WebResponse PdfPreviews::answer(std::string_view uri, std::optional<std::string_view> range,
                                std::string_view page_origin) const {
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
  WebResponse response =
      answer_pdf_range(std::move(body), static_cast<std::uint64_t>(status.st_size), range);
  allow_page(response, page_origin);
  return response;
}

std::size_t PdfPreviews::open_count() const {
  std::lock_guard lock(mutex_);
  return previews_.size();
}

}  // namespace palvix::commands

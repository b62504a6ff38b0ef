// The preview scheme: a request's URI and "Range" header, answered from one preview of a small
// file, and the Range parsing itself against sizes the input chooses.
//   The input's first line is the Range header (absent when the line is "-"); the rest is the
//   URI, where a leading "@" stands for the open preview's URL.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "host/commands/byte_range.h"
#include "host/commands/pdf_previews.h"

namespace {

using namespace palvix;
using namespace palvix::commands;

constexpr std::string_view kOrigin = "palvix://localhost";
constexpr std::uint64_t kFileSize = 1000;

struct OpenPreview {
  PdfPreviews previews;
  std::string url;
};

// Runs its set-up on the first call alone and shares the result between inputs, so one temporary
// file and one preview serve the whole process. The object is never deleted.
OpenPreview& open_preview() {
  static OpenPreview* shown = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/palvix-fuzz-XXXXXX";
    // mkstemp writes the chosen name over the X's, so path must be writable and names the real
    // file from here on.
    const int fd = ::mkstemp(path.data());
    FUZZ_CHECK(fd >= 0);
    const std::string content(kFileSize, 'p');
    FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(kFileSize));
    struct stat status {};
    FUZZ_CHECK(::fstat(fd, &status) == 0);
    ::close(fd);
    auto* preview = new OpenPreview;
    auto url = preview->previews.open(path, identity_of(status));
    FUZZ_CHECK(url.ok());
    preview->url = *url;
    // atexit takes a plain function pointer, so the lambda can't capture the path and reads it
    // from static storage. The string is constructed before the handler is registered, so it is
    // destroyed only after the handler has run.
    static const std::string remove_at_exit = path;
    std::atexit([] { ::unlink(remove_at_exit.c_str()); });
    return preview;
  }();
  return *shown;
}

// The pointer leads into the response's own header list, so it must not outlive the response.
const HttpHeader* header(const WebResponse& response, std::string_view name) {
  for (const auto& h : response.headers) {
    if (same_header_name(h.name, name)) return &h;
  }
  return nullptr;
}

void check_range(std::optional<std::string_view> range, std::uint64_t size) {
  const RangeRequest asked = parse_range_header(range, size);
  if (asked.kind == RangeRequest::Kind::Part) {
    FUZZ_CHECK(asked.length >= 1);
    FUZZ_CHECK(asked.first < size);
    // Written as a subtraction because first + length could wrap at the largest size; the check
    // above keeps size - first from wrapping. With size 1000 and first 990, length may be at most
    // 10.
    FUZZ_CHECK(asked.length <= size - asked.first);
  }
  if (!range) FUZZ_CHECK(asked.kind == RangeRequest::Kind::Whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  // Without a newline, substr takes the whole input as the header and the URI stays empty. A first
  // line "-" followed by "@?x" sends no header and asks for the preview's URL with a query.
  const std::string_view first_line = input.substr(0, newline);
  const std::optional<std::string_view> range =
      first_line == "-" ? std::nullopt : std::optional<std::string_view>(first_line);
  std::string uri(newline == std::string_view::npos ? std::string_view()
                                                    : input.substr(newline + 1));

  // Empty, one byte, the real file's size, a size beyond 32 bits, and the largest value, where
  // sums would overflow.
  for (std::uint64_t file_size :
       {std::uint64_t{0}, std::uint64_t{1}, kFileSize, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
    check_range(range, file_size);
  }

  OpenPreview& shown = open_preview();
  // The web view adds no path to the host part, but a query or fragment may follow.
  if (uri.starts_with('@')) uri = shown.url + uri.substr(1);
  const WebResponse response = shown.previews.answer(uri, range, kOrigin);
  FUZZ_CHECK(header(response, "Access-Control-Allow-Origin") != nullptr);
  // The preview's URL up to, but without, its last slash; an answer other than 404 must be for a
  // URI with this prefix.
  const bool ours = uri.starts_with(shown.url.substr(0, shown.url.rfind('/')));
  if (response.status == 404) return 0;
  FUZZ_CHECK(ours);
  // Read by the same parser, so the checks below test how the answer is built from a range, while
  // check_range tests the parsing.
  const RangeRequest asked = parse_range_header(range, kFileSize);
  const HttpHeader* content_range = header(response, "Content-Range");
  switch (asked.kind) {
    case RangeRequest::Kind::Whole:
      FUZZ_CHECK(response.status == 200 && content_range == nullptr);
      FUZZ_CHECK(response.file_body && response.file_body->offset == 0 &&
                 response.file_body->length == kFileSize);
      break;
    case RangeRequest::Kind::Part:
      FUZZ_CHECK(response.status == 206 && content_range != nullptr);
      // The end position is inclusive: first 0 and length 100 must give "bytes 0-99/1000".
      FUZZ_CHECK(content_range->value == "bytes " + std::to_string(asked.first) + "-" +
                                             std::to_string(asked.first + asked.length - 1) + "/" +
                                             std::to_string(kFileSize));
      FUZZ_CHECK(response.file_body && response.file_body->offset == asked.first &&
                 response.file_body->length == asked.length);
      break;
    case RangeRequest::Kind::Unsatisfiable:
      FUZZ_CHECK(response.status == 416 && content_range != nullptr);
      FUZZ_CHECK(content_range->value == "bytes */" + std::to_string(kFileSize));
      FUZZ_CHECK(!response.file_body);
      break;
  }
  if (response.status != 416) {
    const HttpHeader* accept = header(response, "Accept-Ranges");
    FUZZ_CHECK(accept != nullptr && accept->value == "bytes");
  }
  return 0;
}

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvix {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);
// The first header named `name`, or nullptr.
HttpHeader* find_header(std::vector<HttpHeader>& headers, std::string_view name);
// The value of the first header named `name`.
std::optional<std::string_view> find_header_value(const std::vector<HttpHeader>& headers,
                                                  std::string_view name);
// The media type of a Content-Type value: before any parameters, trimmed, lower case.
std::string media_type(std::string_view content_type);

// A request of one of the host's custom URL schemes, as the web view hands it over.
struct WebRequest {
  std::string uri;
  std::string method;
  std::vector<HttpHeader> headers;
  std::vector<std::uint8_t> body;

  // Case-insensitive header lookup.
  std::optional<std::string_view> header(std::string_view name) const;
};

// An open file whose bytes are an answer's body, for bodies too large to hold: the shell reads
// it as the web view asks. The descriptor is closed with the last holder.
struct FileBody {
  FileBody(int fd_in, std::uint64_t length_in) : fd(fd_in), length(length_in) {}
  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;

  int fd;
  std::uint64_t length;
  std::uint64_t offset = 0;  // where in the file the body starts
};

struct WebResponse {
  int status = 200;
  std::vector<HttpHeader> headers;
  std::vector<std::uint8_t> body;
  // When set, the body is this file's bytes instead of `body`.
  std::shared_ptr<FileBody> file_body;

  void add_header(std::string name, std::string value) {
    headers.push_back({std::move(name), std::move(value)});
  }
};

// Answers a scheme request exactly once; may be called later, but only on the main thread.
using WebResponder = std::function<void(WebResponse)>;

}  // namespace palvix

#include "host/commands/pdf_range_answer.h"

#include <string>
#include <utility>

#include "host/commands/byte_range.h"

namespace palvix::commands {

WebResponse answer_pdf_range(std::shared_ptr<FileBody> body, std::uint64_t size,
                             std::optional<std::string_view> range) {
  const RangeRequest asked = parse_range_header(range, size);
  WebResponse response;
  if (asked.kind == RangeRequest::Kind::Unsatisfiable) {
    constexpr std::string_view kText = "The range asked for is past the end of the file.";
    response.status = 416;
    response.add_header("Content-Type", "text/plain; charset=utf-8");
    response.add_header("Content-Range", "bytes */" + std::to_string(size));
    response.body.assign(kText.begin(), kText.end());
    return response;
  }
  response.add_header("Content-Type", "application/pdf");
  response.add_header("Accept-Ranges", "bytes");
  body->offset = 0;
  body->length = size;
  if (asked.kind == RangeRequest::Kind::Part) {
    response.status = 206;
    response.add_header("Content-Range", "bytes " + std::to_string(asked.first) + "-" +
                                             std::to_string(asked.first + asked.length - 1) + "/" +
                                             std::to_string(size));
    body->offset = asked.first;
    body->length = asked.length;
  }
  response.file_body = std::move(body);
  return response;
}

}  // namespace palvix::commands

/*
 * Builds the web answers for a PDF body, whole or in part, and for short texts. The parsed range
 * decides between a 416 text, a 206 part and the whole file; the body's offset and length then
 * tell which bytes to send, and no byte is read here.
 */
#include "host/commands/pdf_range_answer.h"

#include <string>
#include <utility>

#include "host/commands/byte_range.h"

namespace palvix::commands {

WebResponse plain_text_answer(int status, std::string_view text) {
  WebResponse response;
  response.status = status;
  response.add_header("Content-Type", "text/plain; charset=utf-8");
  response.body.assign(text.begin(), text.end());
  return response;
}

WebResponse answer_pdf_range(std::shared_ptr<FileBody> body, std::uint64_t size,
                             std::optional<std::string_view> range) {
  const RangeRequest asked = parse_range_header(range, size);
  if (asked.kind == RangeRequest::Kind::Unsatisfiable) {
    WebResponse refused =
        plain_text_answer(416, "The range asked for is past the end of the file.");
    // Tells the client the real size, so that it can ask again within it.
    refused.add_header("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  WebResponse response;
  response.add_header("Content-Type", "application/pdf");
  response.add_header("Accept-Ranges", "bytes");
  // The whole file is the default; a part narrows it below.
  body->offset = 0;
  body->length = size;
  if (asked.kind == RangeRequest::Kind::Part) {
    response.status = 206;
    // The last position is inclusive, hence the - 1: first 0 and length 1024 of 5000 bytes give
    // "bytes 0-1023/5000".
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

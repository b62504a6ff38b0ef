/*
 * Translates between web requests and the bridge's own request and reply types. An incoming POST
 * is checked piece by piece: command from the URL, then callback ids, key, origin and content
 * type, and the first problem ends the reading with an error. Body and headers are moved out of
 * the request only after those checks. In the other direction a reply becomes a response whose
 * header tells success from failure and whose content type tells how to read the body.
 */
#include "host/bridge/scheme_transport.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "base/percent_decoding.h"
#include "host/bridge/invoke_key_check.h"

namespace palvix::bridge {

namespace {

void add_cors_headers(WebResponse& response) {
  response.add_header("Access-Control-Allow-Origin", "*");
  // Without this, script on a page of another origin could not read the header that carries the
  // outcome.
  response.add_header("Access-Control-Expose-Headers", std::string(kResponseHeader));
}

std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so the end check is what rejects
  // "12a". Signs and leading spaces fail too, and a number past 64 bits sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max) {
    return std::nullopt;
  }
  return value;
}

// An absent header and a malformed one both give nullopt, so the caller reports them alike.
std::optional<std::uint32_t> parse_id(std::optional<std::string_view> header) {
  if (!header) return std::nullopt;
  auto value = parse_decimal(*header, std::numeric_limits<std::uint32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

Error header_failure(std::string_view name) {
  return Error{"missing or malformed header " + std::string(name)};
}

// The percent-decoded path of the request URL, which is the command name.
Result<std::string> command_from_uri(std::string_view uri) {
  std::size_t authority = uri.find("://");
  // The search starts after "://", so its slashes are not taken for the start of the path. When
  // there is no "://", starting at 0 avoids adding 3 to npos; the check below then fails.
  std::size_t path = uri.find('/', authority == std::string_view::npos ? 0 : authority + 3);
  if (authority == std::string_view::npos || path == std::string_view::npos) {
    return Error{"missing command name in the request URL"};
  }
  std::string_view encoded = uri.substr(path + 1);
  // The query and fragment are cut before decoding, so an encoded %3F stays part of the name. For
  // example, "/plugin%3Aa%7Cb?x=1" gives "plugin:a|b".
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  auto command = percent_decode(encoded);
  if (!command) return Error{"malformed command name in the request URL"};
  if (command->empty()) return Error{"missing command name in the request URL"};
  return *command;
}

}  // namespace

bool is_well_formed_origin(std::string_view origin) {
  // Browsers send the literal "null" for opaque origins, such as a sandboxed frame.
  if (origin == "null") return true;
  std::size_t separator = origin.find("://");
  // Refusing a separator at 0 also guarantees a non-empty scheme for the front() call below.
  if (separator == 0 || separator == std::string_view::npos) return false;
  std::string_view scheme = origin.substr(0, separator);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  std::string_view host = origin.substr(separator + 3);
  if (host.empty()) return false;
  for (char c : host) {
    // The unsigned cast keeps bytes from 0x80 up out of the control range; as negative chars they
    // would compare below 0x20 and be refused. A port is not checked separately, it just passes as
    // part of the host text.
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '/' || c == '?' || c == '#' || c == '\\') return false;
  }
  return true;
}

// A browser sends this OPTIONS request ahead of a cross-origin POST with custom headers, and sends
// the POST only if the answer allows it.
WebResponse preflight_response() {
  WebResponse response;
  response.status = 200;
  response.add_header("Access-Control-Allow-Origin", "*");
  response.add_header("Access-Control-Allow-Methods", "POST, OPTIONS");
  response.add_header("Access-Control-Allow-Headers", "*");
  response.add_header("Access-Control-Expose-Headers", std::string(kResponseHeader));
  return response;
}

WebResponse method_not_allowed_response() {
  WebResponse response;
  response.status = 405;
  response.add_header(std::string(kResponseHeader), "error");
  response.add_header(std::string(kContentTypeHeader), std::string(kTextContentType));
  add_cors_headers(response);
  constexpr std::string_view kText = "only POST and OPTIONS are allowed";
  response.body.assign(kText.begin(), kText.end());
  return response;
}

// The request is taken by value so that its body and headers can be moved on rather than copied.
Result<IncomingRequest> read_scheme_request(WebRequest request) {
  IncomingRequest incoming;
  auto command = command_from_uri(request.uri);
  if (!command) return command.error();
  incoming.command = std::move(command).value();

  auto callback = parse_id(request.header(kCallbackHeader));
  if (!callback) return header_failure(kCallbackHeader);
  incoming.callback = *callback;
  auto error = parse_id(request.header(kErrorHeader));
  if (!error) return header_failure(kErrorHeader);
  incoming.error = *error;

  auto key = request.header(kInvokeKeyHeader);
  if (!key || !is_well_formed_invoke_key(*key)) return header_failure(kInvokeKeyHeader);
  // Copied into a string because the header storage is moved away and filtered further down.
  incoming.invoke_key = std::string(*key);

  auto origin = request.header(kOriginHeader);
  if (!origin || !is_well_formed_origin(*origin)) return header_failure(kOriginHeader);
  incoming.origin = std::string(*origin);

  auto content_type = request.header(kContentTypeHeader);
  if (!content_type) return header_failure(kContentTypeHeader);
  std::string type = media_type(*content_type);
  if (type == kJsonContentType) {
    incoming.body.kind = RequestBody::Kind::Json;
  } else if (type == kBytesContentType) {
    incoming.body.kind = RequestBody::Kind::Raw;
  } else if (type == kMixedContentType) {
    auto length = request.header(kJsonLengthHeader);
    auto json_length =
        length ? parse_decimal(*length, request.body.size()) : std::optional<std::uint64_t>();
    if (!json_length) return header_failure(kJsonLengthHeader);
    incoming.body.kind = RequestBody::Kind::Mixed;
    incoming.body.json_length = *json_length;
  } else {
    return Error{"unsupported content type " + std::string(*content_type) + " (expected " +
                 std::string(kJsonContentType) + ", " + std::string(kBytesContentType) + " or " +
                 std::string(kMixedContentType) + ")"};
  }

  // This must come after the length check above, which still needs the size of the body.
  incoming.body.bytes = std::move(request.body);
  // Commands may read the extra headers; the key stays with the bridge.
  incoming.headers = std::move(request.headers);
  std::erase_if(incoming.headers, [](const HttpHeader& header) {
    return same_header_name(header.name, kInvokeKeyHeader);
  });
  return incoming;
}

WebResponse scheme_response(Reply reply) {
  WebResponse response;
  // A failed command also answers 200; the page tells the outcome from the response header, not
  // from the status.
  response.status = 200;
  response.add_header(std::string(kResponseHeader), reply.ok ? "ok" : "error");
  switch (reply.body) {
    case Reply::Body::Json:
      response.add_header(std::string(kContentTypeHeader), std::string(kJsonContentType));
      response.body.assign(reply.text.begin(), reply.text.end());
      break;
    case Reply::Body::Text:
      response.add_header(std::string(kContentTypeHeader), std::string(kTextContentType));
      response.body.assign(reply.text.begin(), reply.text.end());
      break;
    case Reply::Body::Bytes:
      response.add_header(std::string(kContentTypeHeader), std::string(kBytesContentType));
      // Raw bytes are moved, so a large binary answer is not copied here, unlike the text bodies.
      response.body = std::move(reply.bytes);
      break;
  }
  add_cors_headers(response);
  return response;
}

}  // namespace palvix::bridge

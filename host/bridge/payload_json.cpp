/*
 * Parses JSON text through nlohmann's SAX interface into a value where arrays of small integers
 * are held as byte buffers. Opening a container pushes a frame; closing pops it and hands the
 * finished value to add(), which puts it into the parent frame or, with no frame left, makes it
 * the root. An array starts out collecting bytes and turns into an ordinary array at the first
 * element that does not fit. to_plain_json() undoes the conversion by a recursive copy.
 */
#include "host/bridge/payload_json.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace palvix::bridge {

namespace {

using json = nlohmann::json;

// SAX handler that builds the value with byte arrays collected straight into byte buffers.
class PayloadBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return add(json(nullptr)); }
  bool boolean(bool value) { return add(json(value)); }
  bool number_integer(number_integer_t value) {
    // Zero and positive values reported as signed join the unsigned path, so they can still be
    // collected as bytes.
    if (value >= 0) return number_unsigned(static_cast<number_unsigned_t>(value));
    return add(json(value));
  }
  bool number_unsigned(number_unsigned_t value) {
    // In [1, 2, 300] the 1 and 2 land in the byte buffer, while 300 falls through to add(), which
    // converts the array.
    if (!frames_.empty() && frames_.back().collecting_bytes && value <= 255) {
      frames_.back().bytes.push_back(static_cast<std::uint8_t>(value));
      return true;
    }
    return add(json(value));
  }
  bool number_float(number_float_t value, const string_t&) { return add(json(value)); }
  bool string(string_t& value) { return add(json(std::move(value))); }
  bool binary(binary_t& value) { return add(json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(json::object(), false); }
  bool key(string_t& name) {
    // The name waits in the object's own frame until its value is complete; nested containers push
    // frames of their own, so they cannot overwrite it.
    frames_.back().key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array(), true); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (std::size_t tag_end = error_.find("] ");
        error_.starts_with("[json.exception.") && tag_end != std::string::npos) {
      error_.erase(0, tag_end + 2);
    }
    return false;
  }

  json take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    json container;
    bool collecting_bytes = false;
    std::vector<std::uint8_t> bytes;
    std::string key;
  };

  bool open(json container, bool is_array) {
    // With 128 containers open, the 129th is refused. Returning false stops the parser without a
    // parse_error() call, so the message must be set here.
    if (frames_.size() >= kPayloadDepthLimit) {
      error_ = "recursion limit exceeded";
      return false;
    }
    frames_.push_back(Frame{std::move(container), is_array, {}, {}});
    return true;
  }

  bool close() {
    // The frame has to be popped before add() runs, because add() writes into whatever frame is on
    // top, which must be the parent.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.collecting_bytes) return add(json::binary(std::move(frame.bytes)));
    return add(std::move(frame.container));
  }

  bool add(json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Frame& top = frames_.back();
    if (top.container.is_object()) {
      // A repeated key overwrites the earlier value, so the last one wins.
      top.container[std::move(top.key)] = std::move(value);
      return true;
    }
    // Any value reaching this point is not a byte. In [[1], [2]] the inner arrays arrive as binary
    // nodes, so the outer one becomes an ordinary array of two binaries.
    if (top.collecting_bytes) {
      // Not a byte array after all: keep the bytes so far as ordinary numbers.
      top.collecting_bytes = false;
      auto& array = top.container.get_ref<json::array_t&>();
      array.reserve(top.bytes.size() + 1);
      for (std::uint8_t byte : top.bytes) array.emplace_back(byte);
      top.bytes = {};
    }
    top.container.push_back(std::move(value));
    return true;
  }

  std::vector<Frame> frames_;
  json root_;
  std::string error_;
};

}  // namespace

Result<json> parse_payload_json(std::string_view text) {
  PayloadBuilder builder;
  bool parsed = json::sax_parse(text.begin(), text.end(), &builder);
  if (!parsed) return Error{builder.error()};
  return builder.take_root();
}

json to_plain_json(const json& value) {
  if (value.is_binary()) {
    json array = json::array();
    auto& elements = array.get_ref<json::array_t&>();
    elements.reserve(value.get_binary().size());
    for (std::uint8_t byte : value.get_binary()) elements.emplace_back(byte);
    return array;
  }
  if (value.is_array()) {
    json array = json::array();
    for (const json& element : value) array.push_back(to_plain_json(element));
    return array;
  }
  if (value.is_object()) {
    json object = json::object();
    for (const auto& [key, member] : value.items()) object[key] = to_plain_json(member);
    return object;
  }
  return value;
}

}  // namespace palvix::bridge

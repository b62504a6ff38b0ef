// Argument decoding: a request body of each kind turned into the arguments of every command,
// read with the accessors and keys the commands use.
//   byte 0: body kind (JSON, raw bytes, mixed, already parsed); for a mixed body bytes 1-2 give
//   the JSON length (little endian); the rest is the body.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_value_description.h"
#include "fuzz/fuzz_check.h"
#include "host/bridge/arguments.h"
#include "host/bridge/payload_json.h"
#include "host/commands/file_identity.h"

namespace {

using namespace palvix;
using namespace palvix::bridge;
using nlohmann::json;

constexpr std::string_view kCommand = "fuzz";

// Every key an application or plugin command reads.
constexpr std::string_view kKeys[] = {
    "path",    "bytes",  "name",     "rid",       "onEvent",  "headers",
    "timeout", "proxy",  "target",   "updateRid", "bytesRid", "allowDowngrades",
    "offset",  "length", "expected", "session",   "url"};

template <typename T>
void check_failure_text(const Result<T>& result, std::string_view key) {
  if (result) return;
  const std::string prefix =
      "invalid args `" + std::string(key) + "` for command `" + std::string(kCommand) + "`: ";
  FUZZ_CHECK(result.error().message.starts_with(prefix));
}

// Walks the value like the error texts do: every number found gets described.
void describe_all(const json& value) {
  (void)describe_json_value(value);
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (std::isfinite(number)) {
      const std::string text = format_float(number);
      FUZZ_CHECK(std::strtod(text.c_str(), nullptr) == number);
    }
  }
  if (value.is_structured()) {
    for (const json& element : value) describe_all(element);
  }
}

void read_every_argument(Arguments& arguments) {
  for (std::string_view key : kKeys) {
    check_failure_text(arguments.string(key), key);
    check_failure_text(arguments.optional_string(key), key);
    check_failure_text(arguments.boolean(key), key);
    check_failure_text(arguments.optional_boolean(key), key);
    check_failure_text(arguments.u32(key), key);
    check_failure_text(arguments.u64(key), key);
    check_failure_text(arguments.optional_u64(key), key);
    check_failure_text(arguments.channel_id(key), key);
    check_failure_text(arguments.optional_value(key), key);

    // A file's identity, as "expected" carries it: what reads back writes out the same.
    if (auto value = arguments.optional_value(key); value && value->has_value()) {
      if (auto identity = commands::identity_from_json(**value)) {
        nlohmann::ordered_json written = *identity;
        auto again = commands::identity_from_json(json::parse(written.dump()));
        FUZZ_CHECK(again && *again == *identity);
      }
    }

    auto before = arguments.value(key);
    check_failure_text(before, key);
    auto bytes = arguments.bytes(key);
    check_failure_text(bytes, key);
    if (!bytes) continue;
    // Reading bytes keeps them as one buffer; reading again, or as a value, sees the same.
    const std::vector<std::uint8_t> first(bytes->begin(), bytes->end());
    auto again = arguments.bytes(key);
    FUZZ_CHECK(again && std::vector<std::uint8_t>(again->begin(), again->end()) == first);
    auto after = arguments.value(key);
    FUZZ_CHECK(before && after && *before == *after);
    if (after->is_array()) {
      FUZZ_CHECK(after->size() == first.size());
      for (std::size_t i = 0; i < first.size(); ++i) FUZZ_CHECK((*after)[i] == first[i]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  RequestBody body;
  std::size_t start = 1;
  switch (data[0] % 4) {
    case 0:
      body.kind = RequestBody::Kind::Json;
      break;
    case 1:
      body.kind = RequestBody::Kind::Raw;
      break;
    case 2:
      if (size < 3) return 0;
      body.kind = RequestBody::Kind::Mixed;
      body.json_length = data[1] | (data[2] << 8);
      start = 3;
      break;
    case 3:
      body.kind = RequestBody::Kind::ParsedJson;
      break;
  }
  body.bytes.assign(data + start, data + size);
  const std::string_view text(reinterpret_cast<const char*>(body.bytes.data()), body.bytes.size());

  if (body.kind == RequestBody::Kind::ParsedJson) {
    auto parsed = parse_payload_json(text);
    if (!parsed) return 0;
    body.parsed = std::move(*parsed);
  }

  if (body.kind == RequestBody::Kind::Json) {
    // The byte-array reader must agree with the plain JSON reader on every text it accepts.
    auto parsed = parse_payload_json(text);
    const json plain = json::parse(text, nullptr, false);
    if (parsed) {
      FUZZ_CHECK(!plain.is_discarded());
      FUZZ_CHECK(to_plain_json(*parsed) == plain);
      describe_all(plain);
    } else if (parsed.error().message != "recursion limit exceeded") {
      FUZZ_CHECK(plain.is_discarded());
    }
  }

  auto arguments = Arguments::decode(std::string(kCommand), std::move(body));
  if (!arguments) return 0;
  read_every_argument(*arguments);
  return 0;
}

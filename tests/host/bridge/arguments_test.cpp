/*
 * Checks how the body of a bridge call becomes typed arguments. A body is JSON, raw bytes, or JSON
 * followed by an attachment; it is decoded once, and the accessors then check type and range as
 * each key is asked for. Malformed JSON therefore fails at decoding, while a wrong value fails
 * only when it is read. The error texts are compared word for word. The payload parser beneath is
 * also tested directly, for its packing of byte arrays and its depth limit.
 */
#include "host/bridge/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/bridge/payload_json.h"

namespace palvix::bridge {
namespace {

// Wraps the text as a body that is JSON throughout, with no attachment.
RequestBody json_body(std::string_view text) {
  RequestBody body;
  body.kind = RequestBody::Kind::Json;
  body.bytes.assign(text.begin(), text.end());
  return body;
}

// For payloads that must decode; a test about a decoding failure calls Arguments::decode itself.
Arguments decode(std::string_view text, std::string command = "cmd") {
  auto arguments = Arguments::decode(std::move(command), json_body(text));
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
  // functions returning void.
  EXPECT_TRUE(arguments.ok()) << text;
  return std::move(arguments).value();
}

// Selects the accessor in a case table, since the accessors return different types and can't share
// one column.
enum class Want { String, Bytes, U32, Boolean, Channel };

// Reduces the chosen accessor's result to its error message, or `ok` on success, so a value that
// is wrongly accepted shows up as a text mismatch.
std::string failure_of(Arguments& arguments, Want want, std::string_view key) {
  switch (want) {
    case Want::String:
      return arguments.string(key).ok() ? "ok" : arguments.string(key).error().message;
    case Want::Bytes: {
      auto bytes = arguments.bytes(key);
      return bytes.ok() ? "ok" : bytes.error().message;
    }
    case Want::U32:
      return arguments.u32(key).ok() ? "ok" : arguments.u32(key).error().message;
    case Want::Boolean:
      return arguments.boolean(key).ok() ? "ok" : arguments.boolean(key).error().message;
    case Want::Channel:
      return arguments.channel_id(key).ok() ? "ok" : arguments.channel_id(key).error().message;
  }
  return "";
}

// Three kinds of failure are kept apart: a missing key, a wrong type (`invalid type`) and a number
// of the right type but out of range (`invalid value`). A payload that isn't an object, such as
// `[1,2]`, counts as lacking the key, and `Path` doesn't match `path`. 4294967296 is one past the
// largest u32. 1.0 is still a floating point number, so it is no u8. A `__BYTES__` reference means
// nothing without an attachment and is treated as any other string.
TEST(ArgumentsTest, FailuresUseTheReadersWording) {
  struct Case {
    const char* payload;
    Want want;
    const char* key;
    const char* description;
  } cases[] = {
      {R"({})", Want::String, "path", "command cmd missing required key path"},
      {R"([1,2])", Want::String, "path", "command cmd missing required key path"},
      {R"("path")", Want::String, "path", "command cmd missing required key path"},
      {R"({"Path":"x"})", Want::String, "path", "command cmd missing required key path"},
      {R"({"path":5})", Want::String, "path", "invalid type: integer `5`, expected a string"},
      {R"({"path":-5})", Want::String, "path", "invalid type: integer `-5`, expected a string"},
      {R"({"path":1.5})", Want::String, "path",
       "invalid type: floating point `1.5`, expected a string"},
      {R"({"path":null})", Want::String, "path", "invalid type: null, expected a string"},
      {R"({"path":true})", Want::String, "path", "invalid type: boolean `true`, expected a string"},
      {R"({"path":{}})", Want::String, "path", "invalid type: map, expected a string"},
      {R"({"path":[]})", Want::String, "path", "invalid type: sequence, expected a string"},
      {R"({"path":["a"]})", Want::String, "path", "invalid type: sequence, expected a string"},
      {R"({"bytes":"x"})", Want::Bytes, "bytes",
       R"(invalid type: string "x", expected a sequence)"},
      {R"({"bytes":"a\"b\n\u001b"})", Want::Bytes, "bytes",
       R"(invalid type: string "a\"b\n\u{1b}", expected a sequence)"},
      {R"({"bytes":5})", Want::Bytes, "bytes", "invalid type: integer `5`, expected a sequence"},
      {R"({"bytes":{}})", Want::Bytes, "bytes", "invalid type: map, expected a sequence"},
      {R"({"bytes":null})", Want::Bytes, "bytes", "invalid type: null, expected a sequence"},
      {R"({"bytes":[1,256]})", Want::Bytes, "bytes", "invalid value: integer `256`, expected u8"},
      {R"({"bytes":[-1]})", Want::Bytes, "bytes", "invalid value: integer `-1`, expected u8"},
      {R"({"bytes":[0,"x"]})", Want::Bytes, "bytes", R"(invalid type: string "x", expected u8)"},
      {R"({"bytes":[1.5]})", Want::Bytes, "bytes",
       "invalid type: floating point `1.5`, expected u8"},
      {R"({"bytes":[1.0]})", Want::Bytes, "bytes",
       "invalid type: floating point `1.0`, expected u8"},
      {R"({"bytes":[null]})", Want::Bytes, "bytes", "invalid type: null, expected u8"},
      {R"({"bytes":[1,[2]]})", Want::Bytes, "bytes", "invalid type: sequence, expected u8"},
      {R"({"bytes":[1,{}]})", Want::Bytes, "bytes", "invalid type: map, expected u8"},
      // Only the first bad element is reported.
      {R"({"bytes":[1,300,"x"]})", Want::Bytes, "bytes",
       "invalid value: integer `300`, expected u8"},
      {R"({"bytes":"__BYTES__:0:1"})", Want::Bytes, "bytes",
       R"(invalid type: string "__BYTES__:0:1", expected a sequence)"},
      {R"({"rid":-1})", Want::U32, "rid", "invalid value: integer `-1`, expected u32"},
      {R"({"rid":4294967296})", Want::U32, "rid",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"rid":"7"})", Want::U32, "rid", R"(invalid type: string "7", expected u32)"},
      {R"({"flag":1})", Want::Boolean, "flag", "invalid type: integer `1`, expected a boolean"},
      {R"({"on":"x"})", Want::Channel, "on",
       "invalid channel value `x`, expected a string in the `__CHANNEL__:ID` format"},
      {R"({"on":"__CHANNEL__:abc"})", Want::Channel, "on",
       "invalid channel value `__CHANNEL__:abc`, expected a string in the `__CHANNEL__:ID` format"},
      {R"({"on":3})", Want::Channel, "on", "invalid type: integer `3`, expected a string"},
  };
  for (const Case& c : cases) {
    Arguments arguments = decode(c.payload);
    // The prefix with key and command is the same for every failure, so the table lists only what
    // follows it.
    std::string expected =
        std::string("invalid args `") + c.key + "` for command `cmd`: " + c.description;
    EXPECT_EQ(failure_of(arguments, c.want, c.key), expected) << c.payload;
  }
}

// The numbers sit on their upper limits: 4294967295 for u32 and 255 for a byte.
TEST(ArgumentsTest, DecodesWellTypedValues) {
  Arguments arguments =
      decode(R"({"path":"/tmp/a b.pdf","rid":4294967295,"flag":false,"on":"__CHANNEL__:42",)"
             R"("bytes":[0,255,7],"extra":{"k":[1,2]},"nothing":null})");
  EXPECT_EQ(*arguments.string("path"), "/tmp/a b.pdf");
  EXPECT_EQ(*arguments.u32("rid"), 4294967295u);
  EXPECT_EQ(*arguments.boolean("flag"), false);
  EXPECT_EQ(*arguments.channel_id("on"), 42u);
  // The same key is read again below through value(), so this call must leave the argument in
  // place.
  auto bytes = arguments.bytes("bytes");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
            (std::vector<std::uint8_t>{0, 255, 7}));
  // Plugins that take arbitrary JSON see byte arrays as plain arrays again.
  EXPECT_EQ(arguments.value("extra")->dump(), R"({"k":[1,2]})");
  EXPECT_EQ(arguments.value("bytes")->dump(), "[0,255,7]");
  // The outer result reports errors and the inner optional reports absence. A missing key and an
  // explicit null both succeed with an empty optional.
  EXPECT_FALSE(arguments.optional_string("missing")->has_value());
  EXPECT_FALSE(arguments.optional_string("nothing")->has_value());
  EXPECT_FALSE(arguments.optional_value("nothing")->has_value());
  EXPECT_EQ(arguments.optional_u64("rid")->value_or(0), 4294967295u);
}

// A raw body is all data, so there is nothing to look a key up in.
TEST(ArgumentsTest, RawPayloadHasNoNamedValues) {
  RequestBody body;
  body.kind = RequestBody::Kind::Raw;
  body.bytes = {1, 2, 3};
  auto arguments = Arguments::decode("save_pdf_file", body);
  ASSERT_TRUE(arguments);
  EXPECT_TRUE(arguments->is_raw());
  EXPECT_EQ(arguments->raw().size(), 3u);
  EXPECT_EQ(arguments->bytes("bytes").error().message,
            "invalid args `bytes` for command `save_pdf_file`: command save_pdf_file expected a "
            "value for key bytes but the IPC call used a bytes payload");
  // Being optional doesn't help here: asking a raw payload for a named value is an error, not an
  // absent value.
  EXPECT_FALSE(arguments->optional_string("x").ok());
}

TEST(ArgumentsTest, MalformedJsonIsRefusedWhole) {
  auto arguments = Arguments::decode("cmd", json_body(R"({"path":)"));
  ASSERT_FALSE(arguments);
  EXPECT_TRUE(arguments.error().message.starts_with("invalid JSON payload: "))
      << arguments.error().message;
  // nlohmann::json starts its exception texts with a `[json.exception...]` tag, which must not
  // reach the caller.
  EXPECT_EQ(arguments.error().message.find("[json.exception"), std::string::npos);
}

// `a` is packed into a buffer, and so is the empty array in `b`, while `b` itself stays an array
// because its elements are arrays. `c` and `d` begin like byte arrays and stop being so at -1 and
// 2.5, after the 1 has already been read.
TEST(PayloadJsonTest, ByteArraysBecomeOneBufferAtAnyDepth) {
  auto value = parse_payload_json(R"({"a":[1,2,255],"b":[[],[3]],"c":[1,-1],"d":[1,2.5]})");
  ASSERT_TRUE(value);
  EXPECT_TRUE((*value)["a"].is_binary());
  EXPECT_TRUE((*value)["b"].is_array());
  EXPECT_TRUE((*value)["b"][0].is_binary());
  EXPECT_TRUE((*value)["b"][1].is_binary());
  // Arrays that turn out not to be bytes keep every element in order.
  EXPECT_EQ(to_plain_json((*value)["c"]).dump(), "[1,-1]");
  EXPECT_EQ(to_plain_json((*value)["d"]).dump(), "[1,2.5]");
  // Converting back must restore the whole input, including the empty array.
  EXPECT_EQ(to_plain_json(*value).dump(), R"({"a":[1,2,255],"b":[[],[3]],"c":[1,-1],"d":[1,2.5]})");
}

// The limit itself is still allowed and one level more is refused. Both texts have balanced
// brackets, so only the depth can make the first one fail.
TEST(PayloadJsonTest, RefusesNestingBeyondTheLimit) {
  std::string deep(kPayloadDepthLimit + 1, '[');
  deep.append(kPayloadDepthLimit + 1, ']');
  auto value = parse_payload_json(deep);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message, "recursion limit exceeded");
  std::string allowed(kPayloadDepthLimit, '[');
  allowed.append(kPayloadDepthLimit, ']');
  EXPECT_TRUE(parse_payload_json(allowed));
}

TEST(ByteArrayTest, LargeArrayLandsInOneBuffer) {
  constexpr std::size_t kCount = 300'000;
  std::string text = R"({"bytes":[)";
  // An element takes at most three digits and a comma, hence 4 characters each; 16 covers the 12
  // characters of the wrapper.
  text.reserve(kCount * 4 + 16);
  for (std::size_t i = 0; i < kCount; ++i) {
    if (i > 0) text.push_back(',');
    text.append(std::to_string(i % 256));
  }
  text.append("]}");
  Arguments arguments = decode(text, "save_pdf_file");
  auto bytes = arguments.bytes("bytes");
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), kCount);
  // Checks a sample of 301 elements. The step shares no factor with 256, so the expected value
  // keeps changing; a step of 256 would compare only zeros.
  for (std::size_t i = 0; i < kCount; i += 997) ASSERT_EQ((*bytes)[i], i % 256) << i;

  // A bad element at the very end still gets the exact text.
  text.insert(text.size() - 2, ",256");
  // The 256 was inserted two characters from the end, just before `]}`, so 300,000 good elements
  // come ahead of it.
  Arguments bad = decode(text, "save_pdf_file");
  EXPECT_EQ(bad.bytes("bytes").error().message,
            "invalid args `bytes` for command `save_pdf_file`: invalid value: integer `256`, "
            "expected u8");
}

// Lays the attachment directly behind the JSON in one buffer. json_length is the only mark of
// where one ends and the other begins, so it must be the exact size of the JSON.
RequestBody mixed_body(std::string_view json, std::vector<std::uint8_t> attachment) {
  RequestBody body;
  body.kind = RequestBody::Kind::Mixed;
  body.bytes.assign(json.begin(), json.end());
  body.json_length = json.size();
  body.bytes.insert(body.bytes.end(), attachment.begin(), attachment.end());
  return body;
}

// A reference reads `__BYTES__:offset:length` and must lie within the 5 attached bytes. `5:0` is
// an empty range at the very end and passes, while `6:0` starts beyond it. `4:2` would end at 6.
// With 1 and 18446744073709551615 the 64-bit sum wraps round to 0, so a plain check of offset plus
// length against the size would let it through.
TEST(ByteArrayTest, MixedRequestsReferToTheAttachment) {
  struct Case {
    const char* reference;
    const char* outcome;  // "ok" or the description
  } cases[] = {
      {"__BYTES__:1:3", "ok"},
      {"__BYTES__:0:0", "ok"},
      {"__BYTES__:5:0", "ok"},
      {"__BYTES__:4:2",
       "attachment reference `__BYTES__:4:2` lies outside the attachment of 5 bytes"},
      {"__BYTES__:6:0",
       "attachment reference `__BYTES__:6:0` lies outside the attachment of 5 bytes"},
      {"__BYTES__:1:18446744073709551615",
       "attachment reference `__BYTES__:1:18446744073709551615` lies outside the attachment of 5 "
       "bytes"},
      {"__BYTES__:1", "malformed attachment reference `__BYTES__:1`"},
      {"__BYTES__:-1:2", "malformed attachment reference `__BYTES__:-1:2`"},
      {"__BYTES__:a:b", "malformed attachment reference `__BYTES__:a:b`"},
      {"other", R"(invalid type: string "other", expected a sequence)"},
  };
  for (const Case& c : cases) {
    std::string json = std::string(R"({"path":"/x","bytes":")") + c.reference + R"("})";
    auto arguments =
        Arguments::decode("overwrite_pdf_file", mixed_body(json, {10, 11, 12, 13, 14}));
    // Decoding succeeds even with a bad reference, and `path` stays readable; the reference is
    // checked only when bytes() asks for it.
    ASSERT_TRUE(arguments) << c.reference;
    EXPECT_EQ(*arguments->string("path"), "/x");
    auto bytes = arguments->bytes("bytes");
    if (std::string_view(c.outcome) == "ok") {
      ASSERT_TRUE(bytes) << c.reference << ": " << bytes.error().message;
    } else {
      ASSERT_FALSE(bytes) << c.reference;
      EXPECT_EQ(bytes.error().message,
                std::string("invalid args `bytes` for command `overwrite_pdf_file`: ") + c.outcome);
    }
  }
  // The table checks only success or failure; this checks the content. Offset 1 and length 3 of 10
  // to 14 select 11, 12 and 13.
  auto arguments = Arguments::decode(
      "save_pdf_file", mixed_body(R"({"bytes":"__BYTES__:1:3"})", {10, 11, 12, 13, 14}));
  auto bytes = arguments->bytes("bytes");
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
            (std::vector<std::uint8_t>{11, 12, 13}));
}

}  // namespace
}  // namespace palvix::bridge

// The page extension's messages (reserve, claim, done) as the web process can send them, read and
// answered over a real region pool, between downloads the host offers and uploads it takes. The
// input is a list of steps:
//   0 <size>                         the host offers a download of size*17 bytes
//   1 <k>                            the host takes the upload of the k-th reserved token
//   2.. <name> <type> <data>         a message: name 0 reserve, 1 claim, 2 done, else another
//                                    name; a length-prefixed GVariant type string and a 2-byte
//                                    length-prefixed serialised value (trusted: no)
// A claim or done whose token reads "#k" names the k-th token the host made.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "host/shell/gtk/page_extension/shared_bytes_protocol.h"
#include "host/shell/gtk/shared_bytes_messages.h"

namespace {

using namespace palvix::shell::gtk;
using namespace palvix::shell::gtk::shared_bytes;

// Small, so that a run maps little memory; the reading of the length is what is fuzzed.
constexpr std::uint64_t kLargest = 1 << 20;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view bytes(std::size_t count) {
    count = std::min(count, size_ - std::min(at_, size_));
    std::string_view part(reinterpret_cast<const char*>(data_) + at_, count);
    at_ += count;
    return part;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Downloads {
  std::vector<std::string> tokens;  // every token the host made, in order
  std::vector<std::string> uploads;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> offered;
  std::set<std::string> claimed;
};

// The parameters of a message, or nullptr when the input holds no valid type.
GVariant* parameters_from(Input& input, const Downloads& known) {
  const std::string type(input.bytes(input.byte() % 16));
  const std::string_view data = input.bytes(input.byte() | (std::size_t{input.byte()} << 8));
  if (!g_variant_type_string_is_valid(type.c_str())) return nullptr;
  const GVariantType* variant_type = G_VARIANT_TYPE(type.c_str());
  if (!g_variant_type_is_definite(variant_type)) return nullptr;
  GBytes* bytes = g_bytes_new(data.data(), data.size());
  GVariant* value = g_variant_ref_sink(g_variant_new_from_bytes(variant_type, bytes, FALSE));
  g_bytes_unref(bytes);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("(s)"))) {
    const char* text = nullptr;
    g_variant_get(value, "(&s)", &text);
    if (text[0] == '#' && !known.tokens.empty()) {
      const std::size_t k = std::strtoul(text + 1, nullptr, 10) % known.tokens.size();
      g_variant_unref(value);
      value = g_variant_ref_sink(g_variant_new("(s)", known.tokens[k].c_str()));
    }
  }
  return value;
}

void check_region(const SharedRegionPool::Transfer& transfer) {
  FUZZ_CHECK(transfer.fd >= 0);
  FUZZ_CHECK(!transfer.token.empty());
}

void send_message(SharedRegionPool& pool, Input& input, Downloads& known) {
  static constexpr const char* kNames[] = {kReserveMessage, kClaimMessage, kDoneMessage,
                                           "palvix.shared-bytes.other"};
  const char* name = kNames[input.byte() % 4];
  GVariant* parameters = parameters_from(input, known);
  auto request = read_request(name, parameters);
  if (parameters) g_variant_unref(parameters);
  if (name == kNames[3]) {
    FUZZ_CHECK(!request);
    return;
  }
  FUZZ_CHECK(request.has_value());
  if (!*request) {
    FUZZ_CHECK(!request->error().message.empty());
    return;
  }

  const Reply reply = answer(pool, request->value(), kLargest);
  if (const auto* reserve = std::get_if<Reserve>(&request->value())) {
    if (reserve->length > kLargest) {
      FUZZ_CHECK(std::get<RefusedReply>(reply).reason == "transfer too large");
    } else if (const auto* region = std::get_if<RegionReply>(&reply)) {
      check_region(region->transfer);
      FUZZ_CHECK(region->transfer.length == reserve->length);
      // A fresh token, never one the host made before.
      for (const std::string& token : known.tokens) FUZZ_CHECK(token != region->transfer.token);
      known.tokens.push_back(region->transfer.token);
      known.uploads.push_back(region->transfer.token);
    }
  } else if (const auto* claim = std::get_if<Claim>(&request->value())) {
    if (const auto* region = std::get_if<RegionReply>(&reply)) {
      // Only an offered download, once, with the host's bytes in it.
      check_region(region->transfer);
      FUZZ_CHECK(known.claimed.insert(claim->token).second);
      bool found = false;
      for (const auto& [token, bytes] : known.offered) {
        if (token != claim->token) continue;
        found = true;
        FUZZ_CHECK(region->transfer.length == bytes.size());
        FUZZ_CHECK(bytes.empty() ||
                   std::memcmp(region->transfer.data, bytes.data(), bytes.size()) == 0);
      }
      FUZZ_CHECK(found);
    } else {
      FUZZ_CHECK(!std::get<RefusedReply>(reply).reason.empty());
    }
  } else {
    FUZZ_CHECK(std::holds_alternative<DoneReply>(reply));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SharedRegionPool pool;
  Downloads known;
  Input input(data, size);
  for (int step = 0; step < 64 && !input.empty(); ++step) {
    const std::uint8_t op = input.byte();
    if (op == 0) {
      std::vector<std::uint8_t> bytes(std::size_t{input.byte()} * 17);
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + step);
      if (auto token = pool.offer_download(bytes)) {
        known.tokens.push_back(*token);
        known.offered.emplace_back(*token, std::move(bytes));
      }
    } else if (op == 1) {
      if (known.uploads.empty()) continue;
      std::vector<std::uint8_t> out;
      pool.take_upload(known.uploads[input.byte() % known.uploads.size()], out);
    } else {
      send_message(pool, input, known);
    }
  }
  return 0;
}

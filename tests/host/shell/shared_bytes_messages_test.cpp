// The page extension's messages as the host reads and answers them: anything the web process
// sends with these names is either a request or a refusal, never a crash or a region it may not
// have.
#include "host/shell/gtk/shared_bytes_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/shell/gtk/page_extension/shared_bytes_protocol.h"

namespace palvix::shell::gtk::shared_bytes {
namespace {

// Floating references are sunk so every case owns and frees its parameters.
struct Parameters {
  explicit Parameters(GVariant* value) : value(value ? g_variant_ref_sink(value) : nullptr) {}
  ~Parameters() {
    if (value) g_variant_unref(value);
  }
  GVariant* value;
};

TEST(SharedBytesMessagesTest, ReadsTheThreeMessagesAndRefusesOtherParameters) {
  Parameters length(g_variant_new("(t)", guint64{42}));
  Parameters token(g_variant_new("(s)", "abc"));
  Parameters two_tokens(g_variant_new("(ss)", "a", "b"));
  Parameters bare_length(g_variant_new_uint64(42));

  auto reserve = read_request(kReserveMessage, length.value);
  ASSERT_TRUE(reserve && *reserve);
  EXPECT_EQ(std::get<Reserve>(reserve->value()).length, 42u);
  auto claim = read_request(kClaimMessage, token.value);
  ASSERT_TRUE(claim && *claim);
  EXPECT_EQ(std::get<Claim>(claim->value()).token, "abc");
  auto done = read_request(kDoneMessage, token.value);
  ASSERT_TRUE(done && *done);
  EXPECT_EQ(std::get<Done>(done->value()).token, "abc");

  struct Case {
    const char* name;
    GVariant* parameters;
    const char* reason;
  };
  for (const Case& c : {Case{kReserveMessage, token.value, "malformed reservation"},
                        Case{kReserveMessage, bare_length.value, "malformed reservation"},
                        Case{kReserveMessage, nullptr, "malformed reservation"},
                        Case{kClaimMessage, length.value, "malformed token"},
                        Case{kClaimMessage, two_tokens.value, "malformed token"},
                        Case{kDoneMessage, nullptr, "malformed token"}}) {
    auto request = read_request(c.name, c.parameters);
    ASSERT_TRUE(request) << c.name;
    ASSERT_FALSE(*request) << c.name;
    EXPECT_EQ(request->error().message, c.reason) << c.name;
  }
  // Messages of other routes are left to them.
  EXPECT_FALSE(read_request("palvix.shared-bytes.other", token.value));
  EXPECT_FALSE(read_request("", nullptr));
}

TEST(SharedBytesMessagesTest, AnswersFromThePoolOncePerToken) {
  SharedRegionPool pool;
  auto reserved = answer(pool, Reserve{1000});
  ASSERT_TRUE(std::holds_alternative<RegionReply>(reserved));
  EXPECT_EQ(std::get<RegionReply>(reserved).transfer.length, 1000u);
  EXPECT_EQ(std::get<RefusedReply>(answer(pool, Reserve{kLargestSharedTransfer + 1})).reason,
            "transfer too large");
  EXPECT_EQ(std::get<RefusedReply>(answer(pool, Reserve{2000}, 1999)).reason, "transfer too large");

  const std::vector<std::uint8_t> bytes(300, 7);
  const auto token = pool.offer_download(bytes);
  ASSERT_TRUE(token);
  // An upload's token is not a download's.
  EXPECT_TRUE(std::holds_alternative<RefusedReply>(
      answer(pool, Claim{std::get<RegionReply>(reserved).transfer.token})));
  auto claimed = answer(pool, Claim{*token});
  ASSERT_TRUE(std::holds_alternative<RegionReply>(claimed));
  EXPECT_EQ(std::get<RegionReply>(claimed).transfer.length, 300u);
  EXPECT_EQ(std::get<RefusedReply>(answer(pool, Claim{*token})).reason, "unknown or used token");
  EXPECT_TRUE(std::holds_alternative<DoneReply>(answer(pool, Done{*token})));
  EXPECT_TRUE(std::holds_alternative<DoneReply>(answer(pool, Done{"never-made"})));
}

}  // namespace
}  // namespace palvix::shell::gtk::shared_bytes

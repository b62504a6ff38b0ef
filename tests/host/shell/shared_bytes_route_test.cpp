// The bridge's shared-memory route over the GTK backend's regions, as the page extension uses
// them: uploads by one-time token, large answers handed out by ticket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "host/bridge/scheme_transport.h"
#include "host/shell/gtk/shared_region_pool.h"
#include "tests/host/bridge/bridge_harness.h"
#include "tests/support/temp_folder.h"

namespace palvix::bridge::testing {
namespace {

using shell::gtk::SharedRegionPool;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

class SharedBytesRouteTest : public ::testing::Test {
 protected:
  SharedBytesRouteTest() { harness.bridge.set_shared_bytes(&pool); }

  // What the page extension does for an upload: reserve a region and copy the bytes in.
  std::string upload(std::string_view bytes) {
    auto transfer = pool.open(bytes.size(), SharedRegionPool::Direction::ToHost);
    EXPECT_TRUE(transfer.ok());
    std::memcpy(transfer->data, bytes.data(), bytes.size());
    return transfer->token;
  }

  // overwrite_pdf_file whose bytes are the attachment named by `token`.
  std::string overwrite_with(const std::string& token) {
    const std::string json = nlohmann::json{{"path", target}, {"bytes", "__BYTES__:0:3"}}.dump();
    PostOptions options;
    options.content_type = "application/vnd.palvix.mixed";
    options.extra_headers = {{"Palvix-Json-Length", std::to_string(json.size())},
                             {"Palvix-Attachment-Token", token}};
    auto answer = harness.post("overwrite_pdf_file", json, options);
    return answer ? body_of(*answer) : "(no answer)";
  }

  SharedRegionPool pool;
  BridgeHarness harness;
  TempFolder folder;
  std::string target = folder / "t.pdf";
};

TEST_F(SharedBytesRouteTest, AnUploadTokenCarriesItsBytesOnce) {
  const std::string token = upload("PDF");
  // The answer is the written file's identity.
  EXPECT_EQ(overwrite_with(token).rfind("{\"dev\":", 0), 0u);
  EXPECT_EQ(read_file(target), "PDF");

  write_file(target, "old");
  // A used token and one the host never made bring no bytes: the attachment is out of range
  // and nothing is written.
  for (const std::string& stale : {token, std::string("not-a-token")}) {
    const std::string answer = overwrite_with(stale);
    EXPECT_NE(answer.find("attachment"), std::string::npos) << stale << ": " << answer;
    EXPECT_EQ(read_file(target), "old");
  }
}

TEST_F(SharedBytesRouteTest, LargeAnswersAreHandedOutByTicketWhenThePageAsks) {
  const std::string large(kSmallestSharedTransfer, 'x');
  write_file(target, large);
  const std::string args = nlohmann::json{{"path", target}}.dump();
  PostOptions shared;
  shared.extra_headers = {{"Palvix-Bytes-Route", "shared-memory"}};

  auto answer = harness.post("read_pdf_file", args, shared);
  ASSERT_TRUE(answer);
  EXPECT_EQ(header_of(*answer, "Content-Type"), "application/vnd.palvix.shared-bytes");
  const auto ticket = nlohmann::json::parse(body_of(*answer));
  EXPECT_EQ(ticket["length"], large.size());
  EXPECT_EQ(ticket["type"], "application/octet-stream");
  auto claimed =
      pool.claim(ticket["token"].get<std::string>(), SharedRegionPool::Direction::ToPage);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(claimed->data), claimed->length), large);
  EXPECT_FALSE(pool.claim(ticket["token"].get<std::string>(), SharedRegionPool::Direction::ToPage));

  // Without the route header, or below the threshold, the body carries the bytes.
  auto plain = harness.post("read_pdf_file", args);
  EXPECT_EQ(header_of(*plain, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(body_of(*plain), large);
  write_file(target, large.substr(1));
  auto small = harness.post("read_pdf_file", args, shared);
  EXPECT_EQ(header_of(*small, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(body_of(*small).size(), large.size() - 1);
}

}  // namespace
}  // namespace palvix::bridge::testing

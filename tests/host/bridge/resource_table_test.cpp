/*
 * Checks the tables that hold resources for the app, the window and the webview. A resource is
 * added to one table and typed lookups go through that table, while closing by id searches them
 * all. This works because ids are unique across the tables, which the threaded test puts under
 * load. The last test closes resources through the bridge command.
 */
#include "host/bridge/resource_table.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "tests/host/bridge/bridge_harness.h"

namespace palvix::bridge {
namespace {

struct Update : Resource {
  int version = 3;
};
struct Other : Resource {};

TEST(ResourceTableTest, TypedLookupTakeAndClose) {
  ResourceTables tables;
  ResourceId update = tables.app().add(std::make_shared<Update>());
  ResourceId other = tables.window().add(std::make_shared<Other>());
  EXPECT_NE(update, other);

  auto found = tables.app().get<Update>(update);
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)->version, 3);
  // Asking for the wrong type gives the same error as an unknown id.
  EXPECT_EQ(tables.app().get<Other>(update).error().message,
            "The resource id " + std::to_string(update) + " is invalid.");
  EXPECT_FALSE(tables.webview().get<Update>(update));

  // `close` is given no table; it finds the resource in the window table by id alone.
  EXPECT_TRUE(tables.close(other));
  EXPECT_FALSE(tables.window().contains(other));
  EXPECT_EQ(tables.close(other).error().message,
            "The resource id " + std::to_string(other) + " is invalid.");

  // `take` hands the resource over and removes it, so the id is gone from the table afterwards.
  EXPECT_TRUE(tables.app().take<Update>(update));
  EXPECT_FALSE(tables.app().contains(update));
}

TEST(ResourceTableTest, IdsStayUniqueAcrossThreadsAndTables) {
  ResourceTables tables;
  std::vector<std::vector<ResourceId>> ids(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Two threads share each table, but each writes to its own `ids[t]`, so the lists need no
    // lock. `t` is copied because the loop changes it while threads run.
    threads.emplace_back([&, t] {
      ResourceTable& table = t % 2 ? tables.app() : tables.webview();
      for (int i = 0; i < 500; ++i) ids[t].push_back(table.add(std::make_shared<Other>()));
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<ResourceId> unique;
  for (const auto& list : ids) unique.insert(list.begin(), list.end());
  // Four threads adding 500 each make 2000 ids. The set merges duplicates, so one repeated id
  // would lower the count.
  EXPECT_EQ(unique.size(), 2000u);
}

TEST(ResourceTableTest, ClosePluginCommandLooksInEveryTable) {
  testing::BridgeHarness harness;
  ResourceId in_webview = harness.bridge.resources().webview().add(std::make_shared<Other>());
  ResourceId in_window = harness.bridge.resources().window().add(std::make_shared<Other>());
  ResourceId in_app = harness.bridge.resources().app().add(std::make_shared<Update>());
  // The order differs from that of adding, and each id must close whichever table holds it.
  for (ResourceId rid : {in_app, in_window, in_webview}) {
    auto answer = harness.post("plugin:resources|close", "{\"rid\":" + std::to_string(rid) + "}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(testing::body_of(*answer), "null") << rid;
  }
  auto again = harness.post("plugin:resources|close", "{\"rid\":" + std::to_string(in_app) + "}");
  EXPECT_EQ(testing::body_of(*again),
            "\"The resource id " + std::to_string(in_app) + " is invalid.\"");
  // A numeric string is not converted to a number; the command rejects it with a type error.
  auto bad = harness.post("plugin:resources|close", R"({"rid":"1"})");
  EXPECT_EQ(
      testing::body_of(*bad),
      R"("invalid args `rid` for command `close`: invalid type: string \"1\", expected u32")");
}

}  // namespace
}  // namespace palvix::bridge

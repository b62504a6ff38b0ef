#include <gtest/gtest.h>

#include "host/startup/injected_scripts.h"

namespace palvix {
namespace {

TEST(InjectedScripts, ComeInOrderWithTheKeyAndLabelsFilledIn) {
  const auto scripts = injected_scripts("k3y\"with-quote", "main", "main");
  ASSERT_EQ(scripts.size(), 6u);
  EXPECT_NE(scripts[0].find("__PALVIX_INTERNALS__"), std::string::npos);
  EXPECT_NE(scripts[1].find(R"(const invokeKey = "k3y\"with-quote";)"), std::string::npos);
  // The page sends large uploads by shared memory from the size the host offers them from.
  EXPECT_NE(scripts[1].find("const smallestSharedUpload = 65536;"), std::string::npos);
  EXPECT_NE(scripts[2].find(R"(label: "main")"), std::string::npos);
  EXPECT_NE(scripts[3].find("transformCallback"), std::string::npos);
  for (const auto& script : scripts) {
    EXPECT_EQ(script.find("__PALVIX_INVOKE_KEY__"), std::string::npos);
    EXPECT_EQ(script.find("__PALVIX_WINDOW_LABEL__"), std::string::npos);
    EXPECT_EQ(script.find("__PALVIX_SMALLEST_SHARED_TRANSFER__"), std::string::npos);
  }
  // The key lives only in the sending function's script, and in the relay of the host's own
  // script world that passes its fallback messages on.
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    if (i != 1) EXPECT_EQ(scripts[i].find("k3y"), std::string::npos);
  }
  EXPECT_NE(message_relay_script("k3y\"with-quote").find(R"(const invokeKey = "k3y\"with-quote";)"),
            std::string::npos);
}

}  // namespace
}  // namespace palvix

// Which documents the window may show, and what happens to a link that leaves the app.
#include "host/shell/navigation_policy.h"

#include <gtest/gtest.h>

#include <string_view>

namespace palvix::shell {
namespace {

constexpr std::string_view kApp = "palvix://localhost";

TEST(NavigationPolicyTest, DocumentsOfTheAppOriginAreTheOriginItselfOrBelowIt) {
  struct Case {
    std::string_view uri;
    bool of_app;
  };
  for (const Case& c :
       {Case{"palvix://localhost", true}, Case{"palvix://localhost/", true},
        Case{"palvix://localhost/index.html?x#y", true}, Case{"palvix://localhost?x", true},
        Case{"palvix://localhost#x", true}, Case{"palvix://localhost.evil/", false},
        Case{"palvix://localhost:81/", false}, Case{"palvix://localhost@evil/", false},
        Case{"palvix://other/", false}, Case{"palvix-pdf://localhost/", false},
        Case{"https://localhost/", false}, Case{"", false}}) {
    EXPECT_EQ(is_document_of(c.uri, kApp), c.of_app) << c.uri;
    EXPECT_EQ(may_become_main_document(c.uri, kApp), c.of_app) << c.uri;
  }
  EXPECT_FALSE(is_document_of("anything", ""));
}

TEST(NavigationPolicyTest, OnlyWebAndMailLinksTheUserFollowedOpenOutside) {
  struct Case {
    std::string_view uri;
    bool followed;
    NavigationVerdict verdict;
  };
  using enum NavigationVerdict;
  for (const Case& c : {
           Case{"palvix://localhost/", false, kAllow},
           // The preview frame's pages; the main frame is held at its response instead.
           Case{"palvix-preview://frame/", false, kAllow},
           Case{"palvix-pdf://localhost/file?x", false, kAllow},
           Case{"blob:palvix-preview://frame/1234", false, kAllow},
           Case{"about:blank", false, kAllow},
           Case{"https://example.org/", true, kOpenOutside},
           Case{"http://example.org/", true, kOpenOutside},
           Case{"mailto:someone@example.org", true, kOpenOutside},
           // Not followed by the user: a script, a redirect, a form.
           Case{"https://example.org/", false, kRefuse},
           // Never handed to the desktop: local files, programs, other hosts of the app scheme.
           Case{"file:///home/user/a.pdf", true, kRefuse},
           Case{"file:///usr/bin/xterm", false, kRefuse},
           Case{"palvix://other/", true, kRefuse},
           // A link in a shown PDF would reload or blank the app and drop its list.
           Case{"palvix://localhost/", true, kRefuse},
           Case{"about:blank", true, kRefuse},
           Case{"palvix-preview://frame/", true, kRefuse},
           Case{"javascript:alert(1)", true, kRefuse},
           Case{"ftp://example.org/", true, kRefuse},
       }) {
    EXPECT_EQ(decide_navigation(c.uri, c.followed, kApp), c.verdict) << c.uri;
  }
}

TEST(NavigationPolicyTest, PageScriptsMatchEveryPathOfTheAppOrigin) {
  EXPECT_EQ(page_script_pattern(kApp), "palvix://localhost/*");
}

}  // namespace
}  // namespace palvix::shell

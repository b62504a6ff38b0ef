#include "host/shell/navigation_policy.h"

#include <array>
#include <span>

namespace palvix::shell {

namespace {

bool starts_with_any(std::string_view text, std::span<const std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

// What the preview frame loads: its page, a file on disk through the host, an object URL.
constexpr std::array<std::string_view, 5> kFrameSchemes = {
    "palvix-preview:", "palvix-pdf:", "blob:", "about:", "data:"};
// What the desktop may open for a link the user followed; never a local file or a program.
constexpr std::array<std::string_view, 3> kOutsideSchemes = {"https:", "http:", "mailto:"};

}  // namespace

bool is_document_of(std::string_view uri, std::string_view origin) {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  return uri.size() == origin.size() ||
         std::string_view("/?#").find(uri[origin.size()]) != std::string_view::npos;
}

NavigationVerdict decide_navigation(std::string_view uri, bool user_followed_link,
                                    std::string_view app_origin) {
  // The app's page has no links: a followed one comes from a document it shows (a PDF), and must
  // neither replace the app's page (dropping the user's list) nor load anything in its frames.
  if (user_followed_link) {
    return starts_with_any(uri, kOutsideSchemes) ? NavigationVerdict::kOpenOutside
                                                 : NavigationVerdict::kRefuse;
  }
  if (is_document_of(uri, app_origin) || starts_with_any(uri, kFrameSchemes)) {
    return NavigationVerdict::kAllow;
  }
  return NavigationVerdict::kRefuse;
}

bool may_become_main_document(std::string_view uri, std::string_view app_origin) {
  return is_document_of(uri, app_origin);
}

std::string page_script_pattern(std::string_view app_origin) {
  return std::string(app_origin) + "/*";
}

}  // namespace palvix::shell

#pragma once

#include <string>
#include <string_view>

namespace palvix::shell {

// What becomes of a navigation of any frame of the window, asked before it starts.
enum class NavigationVerdict {
  kAllow,
  kRefuse,
  // Refused here, and handed to the desktop's default application (the system browser).
  kOpenOutside,
};

// True when `uri` is a document of `origin` ("scheme://host"): the origin alone, or followed by
// a path, a query or a fragment.
bool is_document_of(std::string_view uri, std::string_view origin);

// The app's own documents load; the preview frame's pages (its own schemes, object URLs, empty
// documents) load too, since a frame's navigation cannot be told from the main frame's here: the
// main frame is held to the app's origin once its response arrives (may_become_main_document).
// Anything else is refused. A link the user followed (the app's page has none: it is in a shown
// PDF) never loads in the window: a web or mail link opens outside instead, any other is refused.
NavigationVerdict decide_navigation(std::string_view uri, bool user_followed_link,
                                    std::string_view app_origin);

// Only a document of the app's own origin may replace the main frame's.
bool may_become_main_document(std::string_view uri, std::string_view app_origin);

// The URL pattern that admits the host's page scripts to the app's documents alone.
std::string page_script_pattern(std::string_view app_origin);

}  // namespace palvix::shell

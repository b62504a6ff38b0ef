#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace palvix::bridge {

// One permission for one command: where the calling page must come from and which windows or
// web views (glob patterns over their labels) may call it.
struct CapabilityGrant {
  enum class Context { Local };

  Context context = Context::Local;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
};

// Which shell commands ("plugin:<plugin>|<command>") the UI document may call. Fixed for the run.
class CapabilitySet {
 public:
  void grant(std::string command, CapabilityGrant grant);
  void deny(std::string command);

  // The grants of `command` that match the caller; empty when the command may not be called.
  std::vector<CapabilityGrant> matching_grants(std::string_view command,
                                               std::string_view window_label,
                                               std::string_view webview_label,
                                               bool local_origin) const;
  bool allows(std::string_view command, std::string_view window_label,
              std::string_view webview_label, bool local_origin) const {
    return !matching_grants(command, window_label, webview_label, local_origin).empty();
  }

  const std::map<std::string, std::vector<CapabilityGrant>, std::less<>>& grants() const {
    return grants_;
  }
  const std::set<std::string, std::less<>>& denied() const { return denied_; }

 private:
  std::map<std::string, std::vector<CapabilityGrant>, std::less<>> grants_;
  std::set<std::string, std::less<>> denied_;
};

// Glob match of a window or web-view label: `*` is any run of characters, `?` one character.
bool label_matches_glob(std::string_view pattern, std::string_view label);

}  // namespace palvix::bridge

/*
 * Decides which grants let a given window or web view call a command. Grants pile up per exact
 * command name, while a separate deny set overrides them in whatever order the two were filled. A
 * lookup tests the deny set first, then filters the command's grants by origin and by glob
 * matching of labels, and returns copies of those that pass.
 */
#include "host/bridge/capability_set.h"

#include <utility>

namespace palvix::bridge {

void CapabilitySet::grant(std::string command, CapabilityGrant grant) {
  grants_[std::move(command)].push_back(std::move(grant));
}

void CapabilitySet::deny(std::string command) {
  denied_.insert(std::move(command));
}

std::vector<CapabilityGrant> CapabilitySet::matching_grants(std::string_view command,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            bool local_origin) const {
  std::vector<CapabilityGrant> matched;
  if (denied_.find(command) != denied_.end()) return matched;
  auto found = grants_.find(command);
  if (found == grants_.end()) return matched;
  for (const CapabilityGrant& grant : found->second) {
    if (grant.context == CapabilityGrant::Context::Local && !local_origin) continue;
    bool label_matched = false;
    // One hit in either list is enough, and a grant whose lists are both empty matches no caller.
    for (const std::string& pattern : grant.window_patterns) {
      label_matched = label_matched || label_matches_glob(pattern, window_label);
    }
    for (const std::string& pattern : grant.webview_patterns) {
      label_matched = label_matched || label_matches_glob(pattern, webview_label);
    }
    if (label_matched) matched.push_back(grant);
  }
  return matched;
}

bool label_matches_glob(std::string_view pattern, std::string_view label) {
  // Iterative matching with one backtrack point for the last `*`.
  std::size_t p = 0, l = 0;
  std::size_t star = std::string_view::npos, star_label = 0;
  while (l < label.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p;
      ++l;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_label = l;
    } else if (star != std::string_view::npos) {
      // Let the last star swallow one more character and retry from there. With `a*c` against
      // `abcc` the pattern runs out at the first c, so the star grows to cover `bc` and the final
      // c matches.
      p = star + 1;
      l = ++star_label;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace palvix::bridge

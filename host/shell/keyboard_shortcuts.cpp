/*
 * Builds the shortcut list by walking the menu in order, filtering its items, and appending the
 * page's own groups unchanged.
 */
#include "host/shell/keyboard_shortcuts.h"

#include <set>

namespace palvix::shell {

namespace {

// Drops every '&', so "E&xit" becomes "Exit".
std::string without_mnemonic(const std::string& title) {
  std::string text;
  for (char c : title) {
    if (c != '&') text += c;
  }
  return text;
}

}  // namespace

std::vector<ShortcutGroup> keyboard_shortcuts(const Menu& menu,
                                              const std::function<bool(StandardAction)>& available,
                                              const std::vector<ShortcutGroup>& page) {
  std::vector<ShortcutGroup> groups;
  std::set<StandardAction> listed;
  for (const Submenu& submenu : menu.submenus) {
    ShortcutGroup group{without_mnemonic(submenu.title), {}};
    for (const MenuItem& item : submenu.items) {
      if (item.separator || !item.accelerator || !available(item.action)) continue;
      // Runs after the filter above, so an item without keys does not use up its action: a later
      // item with the same action and keys is still listed.
      if (!listed.insert(item.action).second) continue;
      group.shortcuts.push_back({*item.accelerator, without_mnemonic(item.title), item.action});
    }
    if (!group.shortcuts.empty()) groups.push_back(std::move(group));
  }
  groups.insert(groups.end(), page.begin(), page.end());
  return groups;
}

}  // namespace palvix::shell

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/shell/menu.h"

namespace palvix::shell {

struct Shortcut {
  Accelerator keys;
  std::string title;
  // The menu item's action, for a platform that gives it other keys; none for the page's keys.
  std::optional<StandardAction> action;
};

// One section of the keyboard-shortcuts window.
struct ShortcutGroup {
  std::string title;
  std::vector<Shortcut> shortcuts;
};

// The menu's shortcuts, one group per submenu in menu order, titles without their mnemonic
// marks; an action that two submenus hold is listed once, where it comes first. Items whose
// action the platform lacks (`available` says no) and items without keys are left out, and so
// are groups left empty. `page` follows: the keys the page answers itself.
std::vector<ShortcutGroup> keyboard_shortcuts(const Menu& menu,
                                              const std::function<bool(StandardAction)>& available,
                                              const std::vector<ShortcutGroup>& page);

}  // namespace palvix::shell

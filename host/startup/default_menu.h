#pragma once

#include <string_view>
#include <vector>

#include "host/shell/keyboard_shortcuts.h"
#include "host/shell/menu.h"

namespace palvix {

// The default application menu: the product's submenu, File, Edit, View, Window and Help.
// `app_name` is the name the system reports for the running application.
shell::Menu default_menu(std::string_view product_name, std::string_view app_name);

// The keys the page answers itself, for the keyboard-shortcuts window.
std::vector<shell::ShortcutGroup> page_shortcuts();

}  // namespace palvix

#pragma once

#include <string_view>

#include "host/shell/menu.h"

namespace palvix {

// The default application menu: the product's submenu, File, Edit, View, Window and Help.
// `app_name` is the name the system reports for the running application.
shell::Menu default_menu(std::string_view product_name, std::string_view app_name);

}  // namespace palvix

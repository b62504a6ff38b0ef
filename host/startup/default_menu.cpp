/*
 * Builds the application menu as plain data, together with the list of keys shown for the page.
 * Small helpers make the entries, and default_menu nests them into submenus in display order. The
 * only state kept between calls is the counter behind the generated ids, so a second menu gets the
 * same entries under different ids.
 */
#include "host/startup/default_menu.h"

#include <atomic>
#include <string>

namespace palvix {

namespace {

using shell::Accelerator;
using shell::MenuItem;
using shell::StandardAction;
using shell::Submenu;
using shell::SubmenuRole;

MenuItem item(std::string title, StandardAction action,
              std::optional<Accelerator> accelerator = std::nullopt) {
  // The values are positional, so they must follow the member order of MenuItem: separator, title,
  // action, accelerator.
  return MenuItem{false, std::move(title), action, std::move(accelerator)};
}

// The other members keep their defaults, so a separator's action reads kAbout; code that walks the
// items must test the separator flag before it looks at the action.
MenuItem separator() {
  return MenuItem{.separator = true};
}

Accelerator cmd(std::string key) {
  return Accelerator{.key = std::move(key), .command = true};
}

// Ids are unique within the process, as the atomic counter never restarts. Braced lists are
// evaluated left to right, so the first menu becomes "menu-0" and its first four submenus "menu-1"
// to "menu-4"; a second call starts at "menu-5". The Window and Help submenus have fixed ids
// instead.
std::string generated_id() {
  static std::atomic<unsigned> next{0};
  return "menu-" + std::to_string(next++);
}

}  // namespace

shell::Menu default_menu(std::string_view product_name, std::string_view app_name) {
  const std::string name(app_name);
  // These three need one more modifier than cmd sets. Without it, Redo would share its keys with
  // Undo, and Hide Others with Hide.
  Accelerator redo = cmd("z");
  redo.shift = true;
  Accelerator hide_others = cmd("h");
  hide_others.option = true;
  Accelerator full_screen = cmd("f");
  full_screen.control = true;

  return shell::Menu{
      generated_id(),
      {
          Submenu{generated_id(),
                  std::string(product_name),
                  SubmenuRole::kNone,
                  {item("About " + name, StandardAction::kAbout), separator(),
                   item("Services", StandardAction::kServices), separator(),
                   item("Hide " + name, StandardAction::kHide, cmd("h")),
                   item("Hide Others", StandardAction::kHideOthers, hide_others), separator(),
                   item("Quit " + name, StandardAction::kQuit, cmd("q"))}},
          Submenu{generated_id(),
                  "File",
                  SubmenuRole::kNone,
                  {item("C&lose Window", StandardAction::kCloseWindow, cmd("w"))}},
          Submenu{generated_id(),
                  "Edit",
                  SubmenuRole::kNone,
                  {item("Undo", StandardAction::kUndo, cmd("z")),
                   item("Redo", StandardAction::kRedo, redo), separator(),
                   item("Cu&t", StandardAction::kCut, cmd("x")),
                   item("&Copy", StandardAction::kCopy, cmd("c")),
                   item("&Paste", StandardAction::kPaste, cmd("v")),
                   item("Select &All", StandardAction::kSelectAll, cmd("a"))}},
          Submenu{generated_id(),
                  "View",
                  SubmenuRole::kNone,
                  {item("Toggle Full Screen", StandardAction::kToggleFullScreen, full_screen)}},
          Submenu{"window-menu",
                  "Window",
                  SubmenuRole::kWindows,
                  {item("&Minimize", StandardAction::kMinimize, cmd("m")),
                   item("Zoom", StandardAction::kZoom), separator(),
                   item("C&lose Window", StandardAction::kCloseWindow, cmd("w"))}},
          // Where people on Linux look for them: About and the list of keys.
          Submenu{"help-menu",
                  "Help",
                  SubmenuRole::kHelp,
                  {item("About " + name, StandardAction::kAbout),
                   item("Keyboard shortcuts", StandardAction::kKeyboardShortcuts)}},
      }};
}

// These entries only describe keys; no action is attached to them, so a change here alters the
// text shown and not what the page does. Each key is named in the accelerator, with option set for
// the two that move a row.
std::vector<shell::ShortcutGroup> page_shortcuts() {
  return {
      {"PDF list",
       {{Accelerator{.key = "Escape"}, "Close the settings card or the Delete dialog", {}},
        {Accelerator{.key = "Return"}, "Tick or untick the focused checkbox, as Space does", {}},
        {Accelerator{.key = "Up", .option = true}, "Move the focused row up the list", {}},
        {Accelerator{.key = "Down", .option = true}, "Move the focused row down the list", {}}}}};
}

}  // namespace palvix

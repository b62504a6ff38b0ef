/*
 * Turns the platform-neutral menu into a GMenu model for GTK and sets the keyboard shortcuts on
 * the application along the way. Items are tied to their behaviour only by action name, so actions
 * must be registered under these same names, "app." on the application and "win." on the window.
 */
#include <optional>
#include <string>

#include "host/shell/gtk/gtk_shell.h"

namespace palvix::shell::gtk {

// Services, Hide and Hide Others have no counterpart on Linux.
std::optional<std::string> menu_action_name(StandardAction action) {
  switch (action) {
    case StandardAction::kAbout:
      return "app.about";
    case StandardAction::kKeyboardShortcuts:
      return "app.shortcuts";
    case StandardAction::kQuit:
      return "app.quit";
    case StandardAction::kCloseWindow:
      return "win.close";
    case StandardAction::kUndo:
      return "win.undo";
    case StandardAction::kRedo:
      return "win.redo";
    case StandardAction::kCut:
      return "win.cut";
    case StandardAction::kCopy:
      return "win.copy";
    case StandardAction::kPaste:
      return "win.paste";
    case StandardAction::kSelectAll:
      return "win.select-all";
    case StandardAction::kToggleFullScreen:
      return "win.fullscreen";
    case StandardAction::kMinimize:
      return "win.minimize";
    case StandardAction::kZoom:
      return "win.zoom";
    case StandardAction::kServices:
    case StandardAction::kHide:
    case StandardAction::kHideOthers:
      return std::nullopt;
  }
  // Each case above returns, so this is reached only by a value without a case.
  return std::nullopt;
}

// Command maps to Control here; full screen takes the Linux habit, F11.
std::string gtk_accelerator(const Accelerator& keys, std::optional<StandardAction> action) {
  if (action == StandardAction::kToggleFullScreen) return "F11";
  std::string text;
  // Command and Control together still give one "<Primary>". Command, Shift and "s" give
  // "<Primary><Shift>s".
  if (keys.command || keys.control) text += "<Primary>";
  if (keys.shift) text += "<Shift>";
  if (keys.option) text += "<Alt>";
  return text + keys.key;
}

namespace {

// "&" marks the mnemonic; GTK uses "_" and needs literal underscores doubled.
std::string gtk_label(const std::string& title) {
  // "&Save_as" becomes "_Save__as".
  std::string label;
  for (char c : title) {
    if (c == '&') {
      label += '_';
    } else if (c == '_') {
      label += "__";
    } else {
      label += c;
    }
  }
  return label;
}

}  // namespace

// The caller owns the returned reference.
GMenuModel* build_menu_model(GtkApplication* app, const Menu& menu) {
  GMenu* bar = g_menu_new();
  for (const auto& submenu : menu.submenus) {
    GMenu* sub = g_menu_new();
    GMenu* section = g_menu_new();
    for (const auto& item : submenu.items) {
      // A separator closes the current section. An empty section is kept for the next items, so
      // leading or doubled separators add no empty group.
      if (item.separator) {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
          g_menu_append_section(sub, nullptr, G_MENU_MODEL(section));
          // The submenu holds its own reference to the appended section.
          g_object_unref(section);
          section = g_menu_new();
        }
        continue;
      }
      const auto action = menu_action_name(item.action);
      // Skipped items do not count towards the section, so a group made up only of them
      // disappears.
      if (!action) continue;
      g_menu_append(section, gtk_label(item.title).c_str(), action->c_str());
      // Full screen gets its shortcut even when the item names none, because gtk_accelerator
      // answers F11 for it without reading the keys.
      if (item.accelerator || item.action == StandardAction::kToggleFullScreen) {
        const std::string accel =
            gtk_accelerator(item.accelerator.value_or(Accelerator{}), item.action);
        // GTK expects a null-terminated list, and it replaces the action's earlier shortcuts.
        const char* accels[] = {accel.c_str(), nullptr};
        gtk_application_set_accels_for_action(app, action->c_str(), accels);
      }
    }
    // The last group has no separator after it, so it is appended here.
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
      g_menu_append_section(sub, nullptr, G_MENU_MODEL(section));
    }
    g_object_unref(section);
    g_menu_append_submenu(bar, gtk_label(submenu.title).c_str(), G_MENU_MODEL(sub));
    g_object_unref(sub);
  }
  return G_MENU_MODEL(bar);
}

}  // namespace palvix::shell::gtk

/*
 * Pins down the menu bar the app starts with. One test flattens each submenu into a list of titles
 * and compares it whole, so an added, missing or moved entry fails; the other looks items up by
 * action and checks their keys. Both build the menu afresh from the same two names, and neither
 * needs a window.
 */
#include <gtest/gtest.h>

#include "host/startup/default_menu.h"

namespace palvix {
namespace {

using shell::StandardAction;
using shell::SubmenuRole;

// A separator becomes "-", so its position is compared along with the titles. Mnemonic ampersands
// are kept as they stand in the menu.
std::vector<std::string> titles(const shell::Submenu& submenu) {
  std::vector<std::string> out;
  for (const auto& item : submenu.items) out.push_back(item.separator ? "-" : item.title);
  return out;
}

TEST(DefaultMenu, HasTheSixSubmenusWithTheirItemsInOrder) {
  const auto menu = default_menu("Palvix", "Palvix");
  ASSERT_EQ(menu.submenus.size(), 6u);
  using V = std::vector<std::string>;
  EXPECT_EQ(menu.submenus[0].title, "Palvix");
  EXPECT_EQ(titles(menu.submenus[0]), (V{"About Palvix", "-", "Services", "-", "Hide Palvix",
                                         "Hide Others", "-", "Quit Palvix"}));
  EXPECT_EQ(menu.submenus[1].title, "File");
  EXPECT_EQ(titles(menu.submenus[1]), (V{"C&lose Window"}));
  EXPECT_EQ(menu.submenus[2].title, "Edit");
  EXPECT_EQ(titles(menu.submenus[2]),
            (V{"Undo", "Redo", "-", "Cu&t", "&Copy", "&Paste", "Select &All"}));
  EXPECT_EQ(menu.submenus[3].title, "View");
  EXPECT_EQ(titles(menu.submenus[3]), (V{"Toggle Full Screen"}));
  EXPECT_EQ(menu.submenus[4].title, "Window");
  EXPECT_EQ(menu.submenus[4].role, SubmenuRole::kWindows);
  EXPECT_EQ(titles(menu.submenus[4]), (V{"&Minimize", "Zoom", "-", "C&lose Window"}));
  EXPECT_EQ(menu.submenus[5].title, "Help");
  EXPECT_EQ(menu.submenus[5].role, SubmenuRole::kHelp);
  EXPECT_EQ(titles(menu.submenus[5]), (V{"About Palvix", "Keyboard shortcuts"}));
  // Index 1 is the entry after About Palvix; the title comparison above has already shown which
  // item stands there, and this ties it to its action.
  EXPECT_EQ(menu.submenus[5].items[1].action, StandardAction::kKeyboardShortcuts);
}

TEST(DefaultMenu, ShortcutsFollowTheCommandKey) {
  const auto menu = default_menu("Palvix", "Palvix");
  // Returns the first match in menu order, so an action that occurs twice, such as About, is
  // checked in its first submenu only. Separators are skipped because they carry an action value
  // too, which could match by accident.
  auto find = [&](StandardAction action) -> const shell::MenuItem& {
    for (const auto& sub : menu.submenus)
      for (const auto& item : sub.items)
        if (!item.separator && item.action == action) return item;
    // The lambda returns a reference and has nothing to refer to when the action is absent; the
    // exception makes the test fail instead.
    throw std::runtime_error("missing action");
  };
  const auto& redo = *find(StandardAction::kRedo).accelerator;
  EXPECT_TRUE(redo.command && redo.shift && redo.key == "z");
  const auto& full = *find(StandardAction::kToggleFullScreen).accelerator;
  EXPECT_TRUE(full.command && full.control && full.key == "f");
  const auto& others = *find(StandardAction::kHideOthers).accelerator;
  EXPECT_TRUE(others.command && others.option && others.key == "h");
  EXPECT_FALSE(find(StandardAction::kAbout).accelerator.has_value());
  EXPECT_FALSE(find(StandardAction::kZoom).accelerator.has_value());
  EXPECT_EQ(find(StandardAction::kQuit).accelerator->key, "q");
}

}  // namespace
}  // namespace palvix

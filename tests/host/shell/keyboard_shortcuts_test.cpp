// The keyboard-shortcuts window's list: the menu's keys by submenu, then the page's.
#include "host/shell/keyboard_shortcuts.h"

#include <gtest/gtest.h>

namespace palvix::shell {
namespace {

// Builds an ordinary entry; the leading false is the separator flag, which the one separator below
// sets to true.
MenuItem item(std::string title, StandardAction action, std::optional<Accelerator> keys) {
  return MenuItem{false, std::move(title), action, std::move(keys)};
}

// The menu holds one entry for each reason to be left out: a separator, an item without keys, an
// unavailable action and a repeated shortcut.
TEST(KeyboardShortcutsTest, ListsEachAvailableKeyOnceByMenuThenThePage) {
  // Used in both File and Window, so the second appearance is the duplicate to be dropped.
  const Accelerator close{.key = "w", .command = true};
  const Menu menu{
      "m",
      {Submenu{"a",
               "&File",
               SubmenuRole::kNone,
               {item("C&lose Window", StandardAction::kCloseWindow, close),
                MenuItem{true, "", StandardAction::kAbout, std::nullopt},
                item("Hide", StandardAction::kHide, Accelerator{.key = "h", .command = true})}},
       Submenu{"b", "Help", SubmenuRole::kHelp, {item("About", StandardAction::kAbout, {})}},
       Submenu{"c",
               "Window",
               SubmenuRole::kWindows,
               {item("Zoom", StandardAction::kZoom, Accelerator{.key = "z", .option = true}),
                item("C&lose Window", StandardAction::kCloseWindow, close)}}}};
  const std::vector<ShortcutGroup> page{{"Page", {{Accelerator{.key = "Escape"}, "Close", {}}}}};

  // The predicate decides which actions are available; refusing kHide removes that item although
  // it has keys.
  const auto groups = keyboard_shortcuts(
      menu, [](StandardAction action) { return action != StandardAction::kHide; }, page);

  // Four submenus and page groups go in and three come out as File, Window and Page: Help has no
  // item with keys, so it leaves no empty group.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].title, "File");
  ASSERT_EQ(groups[0].shortcuts.size(), 1u);
  EXPECT_EQ(groups[0].shortcuts[0].title, "Close Window");
  EXPECT_EQ(groups[0].shortcuts[0].action, StandardAction::kCloseWindow);
  EXPECT_EQ(groups[1].title, "Window");
  // Close Window was already listed under File, so only Zoom remains. The ampersand that marks a
  // mnemonic is gone from the titles.
  ASSERT_EQ(groups[1].shortcuts.size(), 1u);
  EXPECT_EQ(groups[1].shortcuts[0].title, "Zoom");
  EXPECT_EQ(groups[2].title, "Page");
  EXPECT_EQ(groups[2].shortcuts[0].keys.key, "Escape");
}

}  // namespace
}  // namespace palvix::shell

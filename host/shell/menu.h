#pragma once

#include <optional>
#include <string>
#include <vector>

namespace palvix::shell {

// Every item performs a standard system action (or shows a window of the shell's own); none
// reaches application code.
enum class StandardAction {
  kAbout,
  kServices,
  kHide,
  kHideOthers,
  kQuit,
  kCloseWindow,
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kSelectAll,
  kToggleFullScreen,
  kMinimize,
  kZoom,
  // The window that lists the menu's and the page's keyboard shortcuts.
  kKeyboardShortcuts,
};

// "Command" is the platform's primary modifier (Control on Linux).
struct Accelerator {
  std::string key;  // "z", "q", "f"
  bool command = false;
  bool shift = false;
  bool option = false;
  bool control = false;
};

struct MenuItem {
  bool separator = false;
  std::string title;  // "&" marks a mnemonic letter
  StandardAction action = StandardAction::kAbout;
  std::optional<Accelerator> accelerator;
};

enum class SubmenuRole { kNone, kWindows, kHelp };

struct Submenu {
  std::string id;
  std::string title;
  SubmenuRole role = SubmenuRole::kNone;
  std::vector<MenuItem> items;
};

struct Menu {
  std::string id;
  std::vector<Submenu> submenus;
};

}  // namespace palvix::shell

/*
 * Builds the capability set from literal lists, one call or two for a plugin, with nothing read at
 * run time. Each entry becomes a full command name that holds one or two grants made from the same
 * template. The spelling matters: the opened_files entry, for one, has to match the name and the
 * command that OpenedFilesPlugin answers to.
 */
#include "host/config/capability_table.h"

#include <initializer_list>
#include <string_view>

namespace palvix {

using bridge::CapabilityGrant;
using bridge::CapabilitySet;

namespace {

// The pattern has to agree with the label that main_window() gives the window in the
// configuration; a change to one needs the same change in the other.
CapabilityGrant main_window_grant() {
  CapabilityGrant grant;
  grant.context = CapabilityGrant::Context::Local;
  grant.window_patterns = {"main"};
  return grant;
}

// Plugin "app" with command "version" gives the name "plugin:app|version". The grant is added
// grants_each times under that same name, built anew each time.
void grant_plugin(CapabilitySet& set, std::string_view plugin,
                  std::initializer_list<std::string_view> commands, int grants_each = 1) {
  for (std::string_view command : commands) {
    std::string name = "plugin:";
    name.append(plugin).append("|").append(command);
    for (int i = 0; i < grants_each; ++i) set.grant(name, main_window_grant());
  }
}

}  // namespace

// Nothing here is granted by wildcard, so a new plugin command needs its own entry: one that is
// not listed gets no grant from this table.
CapabilitySet palvix_capability_set() {
  CapabilitySet set;
  grant_plugin(set, "app",
               {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                "supports_multiple_windows", "version", "shell_version"});
  grant_plugin(set, "event", {"emit", "emit_to", "listen", "unlisten"});
  grant_plugin(set, "image", {"from_bytes", "from_path", "new", "rgba", "size"});
  grant_plugin(set, "menu",
               {"append",
                "create_default",
                "get",
                "insert",
                "is_checked",
                "is_enabled",
                "items",
                "new",
                "popup",
                "prepend",
                "remove",
                "remove_at",
                "set_accelerator",
                "set_as_app_menu",
                "set_as_help_menu_for_nsapp",
                "set_as_window_menu",
                "set_as_windows_menu_for_nsapp",
                "set_checked",
                "set_enabled",
                "set_icon",
                "set_text",
                "text"});
  // Files handed to the app from outside; the page takes them.
  grant_plugin(set, "opened_files", {"take"});
  grant_plugin(set, "path",
               {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"});
  grant_plugin(set, "process", {"exit", "restart"});
  grant_plugin(set, "resources", {"close"});
  grant_plugin(set, "tray",
               {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
  // These two carry two identical grants each; either one admits the call.
  grant_plugin(set, "updater", {"check", "download_and_install"}, 2);
  // A separate call, because the grant count holds for a whole list: these two get one grant each.
  grant_plugin(set, "updater", {"download", "install"});
  grant_plugin(
      set, "webview",
      {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  // Going by the names, these ask about the window, apart from internal_toggle_maximize; the list
  // has no command to set a size, title or position.
  grant_plugin(
      set, "window",
      {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
       "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
       "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
       "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
       "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
       "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
       "scale_factor",       "scene_identifier",   "theme",           "title"});
  return set;
}

}  // namespace palvix

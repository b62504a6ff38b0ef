/*
 * Keeps plugins in a vector whose order decides both listing and setup, and finds them by a linear
 * scan over the names.
 */
#include "host/bridge/plugin_registry.h"

#include <algorithm>
#include <utility>

namespace palvix::bridge {

void PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
  std::string name = plugin->name();
  // Erasing destroys the earlier plugin, so a pointer that find() returned for it is dangling
  // afterwards.
  std::erase_if(entries_, [&](const Entry& entry) { return entry.name == name; });
  // The replacement starts as not set up, so the next setup() call reaches it.
  entries_.push_back(Entry{std::move(name), std::move(plugin), false});
}

Plugin* PluginRegistry::find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (entry.name == name) return entry.plugin.get();
  }
  return nullptr;
}

std::vector<std::string> PluginRegistry::names() const {
  std::vector<std::string> names;
  for (const Entry& entry : entries_) names.push_back(entry.name);
  return names;
}

Status PluginRegistry::setup(const nlohmann::json& plugin_settings) {
  for (Entry& entry : entries_) {
    if (entry.set_up) continue;
    const nlohmann::json* section = nullptr;
    if (plugin_settings.is_object()) {
      auto found = plugin_settings.find(entry.name);
      if (found != plugin_settings.end()) section = &*found;
    }
    Status status = entry.plugin->setup(section);
    if (!status) {
      return Error{"failed to set up plugin `" + entry.name + "`: " + status.error().message};
    }
    // Marked only after success: a later call skips the finished plugins and retries the failed
    // one.
    entry.set_up = true;
  }
  return ok_status();
}

}  // namespace palvix::bridge

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "host/bridge/plugin.h"

namespace palvix::bridge {

// The registered plugins in registration order, names unique.
class PluginRegistry {
 public:
  // Registering a name again removes the earlier plugin of that name and appends the new one.
  void add(std::unique_ptr<Plugin> plugin);
  Plugin* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // Sets up, in registration order, every plugin not set up yet, each with its section of
  // `plugin_settings` (an object keyed by plugin name). Stops at the first failure, which names
  // the plugin.
  Status setup(const nlohmann::json& plugin_settings);

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<Plugin> plugin;
    bool set_up = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace palvix::bridge

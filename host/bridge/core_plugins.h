#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/bridge/plugin.h"
#include "host/bridge/plugin_registry.h"

namespace palvix::bridge {

// The command the page uses to fetch a queued channel message; the gate lets it through.
inline constexpr std::string_view kChannelFetchCommand = "plugin:channel|fetch";
// Request header that names the queued message (a decimal id).
inline constexpr std::string_view kChannelDataIdHeader = "Palvix-Channel-Data-Id";

// A core plugin whose commands this application never uses: every command is unknown to it.
class UnimplementedPlugin : public Plugin {
 public:
  explicit UnimplementedPlugin(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  bool handle(std::string_view, Invocation&) override { return false; }

 private:
  std::string name_;
};

// "resources": `close` {rid} removes a resource from the web view's, window's or app's table.
class ResourcesPlugin : public Plugin {
 public:
  std::string name() const override { return "resources"; }
  bool handle(std::string_view command, Invocation& invocation) override;
};

// "channel": `fetch` answers (and removes) the queued message named by the data-id header.
class ChannelPlugin : public Plugin {
 public:
  std::string name() const override { return "channel"; }
  bool handle(std::string_view command, Invocation& invocation) override;
};

// Registers path, event, window, webview, app, resources, image, menu, then channel.
void register_core_plugins(PluginRegistry& registry);

}  // namespace palvix::bridge

/*
 * Provides the built-in plugins and puts them into the registry. A handler returns false only for
 * a command it does not know; once it recognises the name it answers the invocation, even with a
 * rejection, and returns true. Large channel messages come back to the page here: the channel code
 * queues them under an id, and the page's fetch request takes them out again.
 */
#include "host/bridge/core_plugins.h"

#include <charconv>
#include <cstdint>

namespace palvix::bridge {

bool ResourcesPlugin::handle(std::string_view command, Invocation& invocation) {
  if (command != "close") return false;
  auto rid = invocation.args().u32("rid");
  if (!rid) {
    invocation.reject(rid.error().message);
    return true;
  }
  Status closed = invocation.resources().close(*rid);
  if (closed) {
    invocation.resolve(nullptr);
  } else {
    invocation.reject(closed.error().message);
  }
  return true;
}

bool ChannelPlugin::handle(std::string_view command, Invocation& invocation) {
  if (command != "fetch") return false;
  auto header = invocation.header(kChannelDataIdHeader);
  std::uint32_t id = 0;
  // The number must fill the whole header: `12x` stops at the x and is rejected.
  if (!header || header->empty() ||
      std::from_chars(header->data(), header->data() + header->size(), id).ptr !=
          header->data() + header->size()) {
    invocation.reject("missing or malformed header " + std::string(kChannelDataIdHeader));
    return true;
  }
  // Taking removes the entry, so a repeated fetch of the same id gets the rejection below.
  auto data = invocation.channel_data().take(id);
  if (!data) {
    invocation.reject("data not found");
  } else if (data->raw) {
    invocation.resolve_bytes(std::move(data->bytes));
  } else {
    // The queued bytes are already serialized JSON, so they are passed on without parsing.
    invocation.respond(Reply::json_text(std::string(data->bytes.begin(), data->bytes.end())));
  }
  return true;
}

void register_core_plugins(PluginRegistry& registry) {
  for (const char* name : {"path", "event", "window", "webview", "app"}) {
    registry.add(std::make_unique<UnimplementedPlugin>(name));
  }
  registry.add(std::make_unique<ResourcesPlugin>());
  for (const char* name : {"image", "menu"}) {
    registry.add(std::make_unique<UnimplementedPlugin>(name));
  }
  registry.add(std::make_unique<ChannelPlugin>());
}

}  // namespace palvix::bridge

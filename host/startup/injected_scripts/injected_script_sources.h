#pragma once

#include <string_view>

// Texts of the .js files beside this header, compiled in by the build.
namespace palvix::injected_script_sources {
extern const std::string_view bootstrap;
extern const std::string_view ipc;
extern const std::string_view metadata;
extern const std::string_view core;
extern const std::string_view window_drag;
extern const std::string_view print;
extern const std::string_view message_relay;
}  // namespace palvix::injected_script_sources

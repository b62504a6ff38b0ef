#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/web_message.h"

namespace palvix {

// The whole configuration is carried for completeness, but some of it is inert: nothing reads
// WindowConfig's maximizable, minimizable, closable, fullscreen, maximized, native_file_drop and
// javascript, the SecurityConfig, Configuration's product_name, bundle_icons, frontend_dist and
// dev_url, or PackageInfo's authors, description and crate_name.

struct WindowConfig {
  std::string label;
  bool create;
  std::string url;  // "index.html" loads the bare app origin
  std::string title;
  int width;
  int height;
  bool resizable;
  bool maximizable;
  bool minimizable;
  bool closable;
  bool fullscreen;
  bool maximized;
  bool focus;
  bool visible;
  bool decorations;
  bool native_file_drop;
  bool zoom_hotkeys;
  bool javascript;
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;
  std::vector<HttpHeader> extra_headers;
  bool freeze_prototype;
  bool local_file_protocol;
  std::string pattern;  // "plain": the page talks to the host directly
};

struct Configuration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  nlohmann::json plugins;  // one section per plugin name
  std::vector<std::string> bundle_icons;
  std::string frontend_dist;
  std::string dev_url;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// Every value is compiled in: nothing is read from disk, the environment or the command line.
Configuration make_configuration();
PackageInfo make_package_info();

}  // namespace palvix

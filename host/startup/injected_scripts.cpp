/*
 * Turns the compiled-in script texts into runnable scripts by filling their placeholders with
 * values known only at run time. Text values pass through js_string first, while the transfer size
 * goes in as a bare number. Scripts without placeholders are copied as they are.
 */
#include "host/startup/injected_scripts.h"

#include <nlohmann/json.hpp>

#include "host/bridge/scheme_transport.h"
#include "host/startup/injected_scripts/injected_script_sources.h"

namespace palvix {

namespace {

// The search resumes after the inserted value, so a value that contains the placeholder is not
// expanded again and the loop ends. The placeholder must not be empty.
std::string replace_all(std::string text, std::string_view placeholder, std::string_view value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

// A JSON string brings its own quotes and escapes: main becomes "main" with the quotes included.
// The placeholders must therefore stand unquoted in the script sources.
std::string js_string(std::string_view value) {
  return nlohmann::json(value).dump();
}

}  // namespace

std::vector<std::string> injected_scripts(std::string_view invoke_key,
                                          std::string_view window_label,
                                          std::string_view webview_label) {
  std::string metadata = replace_all(std::string(injected_script_sources::metadata),
                                     "__PALVIX_WINDOW_LABEL__", js_string(window_label));
  metadata = replace_all(std::move(metadata), "__PALVIX_WEBVIEW_LABEL__", js_string(webview_label));
  return {
      std::string(injected_script_sources::bootstrap),
      replace_all(replace_all(std::string(injected_script_sources::ipc), "__PALVIX_INVOKE_KEY__",
                              js_string(invoke_key)),
                  "__PALVIX_SMALLEST_SHARED_TRANSFER__",
                  std::to_string(bridge::kSmallestSharedTransfer)),
      std::move(metadata),
      std::string(injected_script_sources::core),
      std::string(injected_script_sources::window_drag),
      std::string(injected_script_sources::print),
  };
}

std::string message_relay_script(std::string_view invoke_key) {
  return replace_all(std::string(injected_script_sources::message_relay), "__PALVIX_INVOKE_KEY__",
                     js_string(invoke_key));
}

}  // namespace palvix

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palvix {

// The scripts run in the main frame at the start of every page load, in order.
std::vector<std::string> injected_scripts(std::string_view invoke_key,
                                          std::string_view window_label,
                                          std::string_view webview_label);

// The script for the host's own script world of the main frame: it passes the sending
// function's fallback messages, with the key, to the message handler that only it can reach.
std::string message_relay_script(std::string_view invoke_key);

}  // namespace palvix

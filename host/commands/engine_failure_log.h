#pragma once

#include <string>
#include <string_view>

namespace palvix::commands {

// The line the host writes to standard error when the page's PDF engine fails on a file: the
// engine's own text, kept for bug reports, never shown to the user. Control characters are
// escaped and both parts are cut short, so a page cannot forge or flood the log.
std::string engine_failure_line(std::string_view file, std::string_view text);

// Writes that line to standard error.
void log_engine_failure(std::string_view file, std::string_view text);

}  // namespace palvix::commands

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvix {

// What `palvix --version` and `palvix --help` print, for `program` (argv[0]); nothing for any
// other command line, which starts the app (its arguments are files to open).
std::optional<std::string> command_line_info(const std::vector<std::string_view>& arguments,
                                             std::string_view product_name,
                                             std::string_view version);

// Prints the text above and returns exit status 0 when the command line asks for it; nothing
// otherwise. Runs before anything of the app starts, so it needs no display.
std::optional<int> run_command_line_info(int argc, char** argv);

}  // namespace palvix

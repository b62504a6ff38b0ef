/*
 * Puts the given name, unaltered and possibly empty, into a fixed greeting and returns it.
 */
#include <string>
#include <string_view>

#include "host/commands/pdf_commands.h"

namespace palvix::commands {

std::string greet(std::string_view name) {
  std::string text = "Hello, ";
  text.append(name);
  text.append("! This came from C++.");
  return text;
}

}  // namespace palvix::commands

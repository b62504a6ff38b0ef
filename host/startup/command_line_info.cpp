/*
 * Decides from the arguments alone whether to answer with version or help text, and keeps that
 * choice apart from the printing. The wrapper supplies the packaged name and version, writes the
 * answer to standard output and reports status 0.
 */
#include "host/startup/command_line_info.h"

#include <cstdio>

#include "host/config/configuration.h"

namespace palvix {

std::optional<std::string> command_line_info(const std::vector<std::string_view>& arguments,
                                             std::string_view product_name,
                                             std::string_view version) {
  // Only a lone option asks: with files beside it, the files are what the user wants opened.
  if (arguments.size() != 2) return std::nullopt;
  const std::string_view option = arguments[1];
  const std::string name(product_name);
  if (option == "--version") return name + " " + std::string(version) + "\n";
  if (option != "--help" && option != "-h") return std::nullopt;
  // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole name stays. For
  // "/usr/bin/palvix" the last slash is at 8, and the text from 9 on is "palvix".
  const std::string program(arguments[0].substr(arguments[0].rfind('/') + 1));
  return "Usage: " + program + " [FILE...]\n" +                                           //
         "Gathers PDF files into one working list and cuts and joins their pages.\n\n" +  //
         "  FILE...     PDF files to add to the list; when " + name +
         " is already running,\n"
         "              they are added to its window\n"
         "  --version   print the version and exit\n"
         "  --help      print this help and exit\n";
}

std::optional<int> run_command_line_info(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv, argv + argc);
  const PackageInfo package = make_package_info();
  auto text = command_line_info(arguments, package.name, package.version);
  if (!text) return std::nullopt;
  std::fputs(text->c_str(), stdout);
  return 0;
}

}  // namespace palvix

// `palvix --version` and `palvix --help`; any other command line starts the app.
#include "host/startup/command_line_info.h"

#include <gtest/gtest.h>

namespace palvix {
namespace {

// The flag must be the only argument after the program name. An empty result means that the app
// should start.
TEST(CommandLineInfoTest, VersionAndHelpAloneAnswerAndEverythingElseStartsTheApp) {
  EXPECT_EQ(command_line_info({"/opt/palvix/palvix", "--version"}, "Palvix", "1.2.3"),
            "Palvix 1.2.3\n");
  for (const char* help : {"--help", "-h"}) {
    const auto text = command_line_info({"/opt/palvix/palvix", help}, "Palvix", "1.2.3");
    ASSERT_TRUE(text) << help;
    // The usage line says `palvix`, neither the full program path nor the capitalised product name
    // passed in.
    EXPECT_TRUE(text->starts_with("Usage: palvix [FILE...]\n")) << *text;
    EXPECT_NE(text->find("FILE...     PDF files to add to the list"), std::string::npos);
    EXPECT_NE(text->find("--version"), std::string::npos);
  }
  // These cover no argument, a file, a flag before or after a file, a longer word that begins with
  // a known flag, and `-v`, which is not short for `--version`.
  for (const std::vector<std::string_view>& arguments :
       std::vector<std::vector<std::string_view>>{{"palvix"},
                                                  {"palvix", "a.pdf"},
                                                  {"palvix", "--version", "a.pdf"},
                                                  {"palvix", "a.pdf", "--help"},
                                                  {"palvix", "--versions"},
                                                  {"palvix", "-v"}}) {
    EXPECT_FALSE(command_line_info(arguments, "Palvix", "1.2.3")) << arguments.size();
  }
}

}  // namespace
}  // namespace palvix

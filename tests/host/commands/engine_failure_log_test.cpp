/*
 * Checks that engine_failure_line stays one bounded line whatever text it is given, so that a file
 * name or error message cannot start a second log line.
 */
#include "host/commands/engine_failure_log.h"

#include <string>

#include <gtest/gtest.h>

namespace palvix::commands {

TEST(EngineFailureLog, OneLineNamingTheFileWithControlCharactersEscaped) {
  EXPECT_EQ(engine_failure_line("scan.pdf", "TypeError: n.catalog.Pages is not a function"),
            "palvix: the PDF engine failed on scan.pdf: TypeError: n.catalog.Pages is not a "
            "function\n");
  EXPECT_EQ(engine_failure_line("a\nb.pdf", "x\r\npalvix: forged"),
            "palvix: the PDF engine failed on a\\x0ab.pdf: x\\x0d\\x0apalvix: forged\n");
}

TEST(EngineFailureLog, CutsLongTexts) {
  const std::string line = engine_failure_line("a.pdf", std::string(5000, 'x'));
  // 1000 characters of the message survive; the other 4 are three dots and the newline.
  EXPECT_EQ(line.size(), std::string("palvix: the PDF engine failed on a.pdf: ").size() + 1000 + 4);
  EXPECT_EQ(line.substr(line.size() - 4), "...\n");
}

}  // namespace palvix::commands

/*
 * Checks the choice of a MIME type from a file's first bytes and its path. Content that is
 * recognised decides, otherwise the extension does, and text/html is the last resort.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/assets/mime_type.h"

namespace palvix::assets {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// The content is a std::string so that a case can hold binary bytes with an explicit length.
struct MimeCase {
  std::string content;
  const char* path;
  const char* expected;
};

class MimeTypeFor : public ::testing::TestWithParam<MimeCase> {};

// The path is added to a failure's output, as the content may not be printable.
TEST_P(MimeTypeFor, SniffsFirstThenFallsBackToTheExtension) {
  const auto& c = GetParam();
  EXPECT_EQ(mime_type_for(bytes(c.content), c.path), c.expected) << c.path;
}

// The `.svg` extension is the exception to content first: `<html>` in `a.svg` stays image/svg+xml.
// Leading white space doesn't hide a tag, as `  \n<html>` shows. Extensions are matched with their
// case, so `a.JS` counts as unknown and gets text/html, just like a name with no extension.
INSTANTIATE_TEST_SUITE_P(
    Table, MimeTypeFor,
    ::testing::Values(
        // Recognised content wins over the extension.
        MimeCase{"<!DOCTYPE html><html></html>", "missing.js", "text/html"},
        MimeCase{"  \n<html>\n", "x.css", "text/html"},
        MimeCase{"<div class=a>", "x.txt", "text/html"},
        MimeCase{std::string("\x89PNG\r\n\x1a\n", 8) + "rest", "icon.bin", "image/png"},
        MimeCase{"%PDF-1.7", "doc", "application/pdf"},
        MimeCase{"<?xml version=\"1.0\"?>", "a.json", "text/xml"},
        MimeCase{"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "a.svg", "image/svg+xml"},
        MimeCase{"<html>", "a.svg", "image/svg+xml"},
        // Scripts, stylesheets and render data are not recognised: the extension decides.
        MimeCase{"(self.webpackChunk=[])", "a.js", "text/javascript"},
        MimeCase{"export {}", "a.mjs", "text/javascript"}, MimeCase{":root{}", "a.css", "text/css"},
        MimeCase{"a{}", "a.less", "text/css"}, MimeCase{"a{}", "a.sass", "text/css"},
        MimeCase{"a{}", "a.styl", "text/css"}, MimeCase{"a,b", "a.csv", "text/csv"},
        MimeCase{"x", "a.html", "text/html"},
        MimeCase{"x", "favicon.ico", "image/vnd.microsoft.icon"},
        MimeCase{"{}", "a.json", "application/json"},
        MimeCase{"{}", "a.jsonld", "application/ld+json"}, MimeCase{"x", "a.mp4", "video/mp4"},
        MimeCase{"x", "a.bin", "application/octet-stream"},
        MimeCase{"x", "a.rtf", "application/rtf"}, MimeCase{"1:\"$\"", "index.txt", "text/plain"},
        MimeCase{"x", "a.JS", "text/html"}, MimeCase{"x", "noextension", "text/html"},
        MimeCase{"x", "a.unknown", "text/html"}));

}  // namespace
}  // namespace palvix::assets

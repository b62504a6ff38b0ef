// Files the page hands over for its preview: put by the preview frame, shown as a document.
#include "host/commands/handed_previews.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace palvix::commands {
namespace {

using test_support::TempFolder;

constexpr std::string_view kFrameOrigin = "palvix-preview://frame";

// Leaves out the Origin header unless one is given, which is how a request from the frame's own
// page looks.
WebRequest put(std::string frame, std::string_view bytes,
               std::optional<std::string> origin = std::nullopt) {
  WebRequest request{.uri = std::string(kFrameOrigin) + "/" + frame, .method = "PUT"};
  if (origin) request.headers.push_back({"Origin", *origin});
  request.body.assign(bytes.begin(), bytes.end());
  return request;
}

WebRequest get(std::string path, std::optional<std::string> range = std::nullopt) {
  WebRequest request{.uri = std::string(kFrameOrigin) + "/" + path, .method = "GET"};
  if (range) request.headers.push_back({"Range", *range});
  return request;
}

// The status and, for a shown file, the bytes of the answer.
std::string shown(HandedPreviews& previews, const WebRequest& request) {
  const std::optional<WebResponse> answer = previews.answer(request);
  // No answer is different from an error status: it means the request is not one for handed files.
  if (!answer) return "(not answered)";
  std::string text = std::to_string(answer->status);
  // The answer names a descriptor, an offset and a length instead of holding the bytes, so the
  // text shows just the range it describes.
  if (answer->file_body) {
    std::string body(answer->file_body->length, '\0');
    const auto offset = static_cast<off_t>(answer->file_body->offset);
    // pread reads at the given offset without moving the descriptor's position; a short read
    // counts as a failure.
    if (::pread(answer->file_body->fd, body.data(), body.size(), offset) !=
        static_cast<ssize_t>(body.size())) {
      body = "(unreadable)";
    }
    text += " " + body;
  }
  return text;
}

TEST(HandedPreviews, AFilePutByTheFrameIsShownAsItsDocumentWholeOrInPart) {
  TempFolder temp;
  HandedPreviews previews(std::string(kFrameOrigin), temp.path());
  EXPECT_EQ(shown(previews, put("7", "%PDF-1.7 handed")), "204");
  EXPECT_EQ(shown(previews, get("7/document")), "200 %PDF-1.7 handed");
  // In "%PDF-1.7 handed" the word "handed" takes bytes 9 to 14, both ends included. Byte 99 lies
  // past the 15 there are, hence 416 below.
  EXPECT_EQ(shown(previews, get("7/document", "bytes=9-14")), "206 handed");
  EXPECT_EQ(shown(previews, get("7/document", "bytes=99-")), "416");
  EXPECT_EQ(shown(previews, get("8/document")), "404");
  // Held unlinked: nothing is left in the folder.
  EXPECT_EQ(temp.entry_names(), "");
}

TEST(HandedPreviews, OnlyTheFramesOwnDocumentsHandFilesOver) {
  TempFolder temp;
  HandedPreviews previews(std::string(kFrameOrigin), temp.path());
  // The web view names the origin of a request from another one; from the frame's own, none.
  EXPECT_EQ(shown(previews, put("1", "%PDF page", "palvix://localhost")), "403");
  // Browsers send "null" for an opaque origin, such as a sandboxed frame, so it must not pass for
  // a missing header.
  EXPECT_EQ(shown(previews, put("1", "%PDF null", "null")), "403");
  // The 404 shows that neither refused put stored its file.
  EXPECT_EQ(shown(previews, get("1/document")), "404");
  EXPECT_EQ(shown(previews, put("1", "%PDF frame", std::string(kFrameOrigin))), "204");
  EXPECT_EQ(shown(previews, get("1/document")), "200 %PDF frame");
}

TEST(HandedPreviews, TheTwoLatestFilesAreKept) {
  TempFolder temp;
  HandedPreviews previews(std::string(kFrameOrigin), temp.path());
  for (const char* frame : {"1", "2", "3"}) {
    EXPECT_EQ(shown(previews, put(frame, std::string("%PDF ") + frame)), "204");
  }
  // Three puts with room for two: the file of frame 1, the oldest, has been dropped.
  EXPECT_EQ(shown(previews, get("1/document")), "404");
  EXPECT_EQ(shown(previews, get("2/document")), "200 %PDF 2");
  // Put again, a frame's file replaces its own.
  EXPECT_EQ(shown(previews, put("2", "%PDF 2 again")), "204");
  EXPECT_EQ(shown(previews, get("2/document")), "200 %PDF 2 again");
  // Replacing the file of frame 2 must not push out that of frame 3.
  EXPECT_EQ(shown(previews, get("3/document")), "200 %PDF 3");
}

TEST(HandedPreviews, OtherRequestsAreLeftToTheFramePage) {
  TempFolder temp;
  HandedPreviews previews(std::string(kFrameOrigin), temp.path());
  WebRequest post = put("1", "%PDF");
  post.method = "POST";
  WebRequest elsewhere = get("1/document");
  elsewhere.uri = "palvix-preview://other/1/document";
  // Near misses, in order: a frame without "document", a wrong method, a put to the document path,
  // two frame names that are not numbers, an unknown last part and another host.
  for (const WebRequest& request : {get("1"), post, put("1/document", "%PDF"), put("x", "%PDF"),
                                    get("x/document"), get("1/other"), elsewhere}) {
    EXPECT_EQ(shown(previews, request), "(not answered)") << request.method << " " << request.uri;
  }
}

}  // namespace
}  // namespace palvix::commands

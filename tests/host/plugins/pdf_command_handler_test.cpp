/*
 * Sends the PDF commands through the bridge as the page would, and checks the answer's headers,
 * its body and the files on disk. Each test gets a fresh temporary folder and a harness whose
 * dialogs return preset paths, with nullopt standing for a cancelled dialog. Several tests chain
 * commands: the identity from one answer is passed as the expected value of the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/host/bridge/bridge_harness.h"

namespace palvix::bridge::testing {
namespace {

namespace fs = std::filesystem;

class PdfCommandHandlerTest : public ::testing::Test {
 protected:
  PdfCommandHandlerTest() {
    std::string pattern = (fs::temp_directory_path() / "palvix-bridge-XXXXXX").string();
    // mkdtemp replaces the X characters inside pattern and returns a pointer into it, so the
    // string must be writable. Assigning to folder copies the path before pattern goes away.
    folder = mkdtemp(pattern.data());
  }
  ~PdfCommandHandlerTest() override { fs::remove_all(folder); }

  void write(const std::string& name, std::string_view content) {
    // The unnamed stream closes at the end of the statement, so the content is on disk before a
    // command reads it.
    std::ofstream(folder / name, std::ios::binary) << content;
  }
  std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A braced list of pairs that each start with a string becomes a JSON object, so {{"path", x}}
  // gives an object with the key path.
  static std::string args(nlohmann::json value) { return value.dump(); }

  BridgeHarness harness;
  fs::path folder;
};

TEST_F(PdfCommandHandlerTest, ReadPdfFileAnswersRawBytes) {
  // The length 6 is given because the text holds a zero byte: four characters, the zero and 0xff.
  // Without it the string would end after %PDF.
  write("a.pdf", std::string("%PDF\0\xff", 6));
  auto answer = harness.post("read_pdf_file", args({{"path", (folder / "a.pdf").string()}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(header_of(*answer, "Palvix-Response"), "ok");
  EXPECT_EQ(header_of(*answer, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(body_of(*answer), std::string("%PDF\0\xff", 6));

  auto missing = harness.post("read_pdf_file", args({{"path", (folder / "none.pdf").string()}}));
  ASSERT_TRUE(missing);
  EXPECT_EQ(header_of(*missing, "Palvix-Response"), "error");
  EXPECT_EQ(header_of(*missing, "Content-Type"), "application/json");
  // The body is a JSON string, quotes included. The x delimiter is needed because the text itself
  // contains a parenthesis followed by a quote, which would end a plain raw string.
  EXPECT_EQ(body_of(*missing), R"x("No such file or directory (os error 2)")x");

  auto no_path = harness.post("read_pdf_file", "{}");
  EXPECT_EQ(body_of(*no_path),
            R"("invalid args `path` for command `read_pdf_file`: command read_pdf_file missing )"
            R"(required key path")");
}

TEST_F(PdfCommandHandlerTest, ReadPdfFileThroughTheMessageTransportIsBase64) {
  write("a.pdf", "PDF");
  // The arguments are already JSON text and go in without quotes, so payload is a nested object.
  // Callback 5 is for success and 6 for errors.
  std::string message = R"({"cmd":"read_pdf_file","callback":5,"error":6,"payload":)" +
                        args({{"path", (folder / "a.pdf").string()}}) +
                        R"(,"invokeKey":"abcdefghij0123456789"})";
  harness.bridge.handle_ipc_message(message, kAppOrigin);
  harness.settle();
  ASSERT_EQ(harness.scripts.scripts.size(), 1u);
  // This transport answers by running a script, so the bytes travel as base64 text: PDF becomes
  // UERG. The call to 5 shows that the success callback was chosen.
  EXPECT_EQ(harness.scripts.scripts[0],
            "window.__PALVIX_INTERNALS__.runCallback(5, "
            "window.__PALVIX_INTERNALS__.bytesFromBase64(\"UERG\"))");
}

TEST_F(PdfCommandHandlerTest, FolderRecordsKeepTheirMemberOrder) {
  write("b.pdf", "12");
  // Written after b.pdf but listed before it, so the result does not follow creation order. The
  // upper-case extension counts as a PDF, while notes.txt is left out.
  write("A.PDF", "1");
  write("notes.txt", "x");
  auto listed = harness.post("read_pdf_folder", args({{"path", folder.string()}}));
  ASSERT_TRUE(listed);
  std::string dir = folder.string();
  // Compared as text, because parsing the JSON first would hide the order of name, path and size.
  EXPECT_EQ(body_of(*listed), R"([{"name":"A.PDF","path":")" + dir + R"(/A.PDF","size":1},)" +
                                  R"({"name":"b.pdf","path":")" + dir + R"(/b.pdf","size":2}])");

  harness.dialogs.folder = dir;
  auto picked = harness.post("select_pdf_folder", "{}");
  ASSERT_TRUE(picked);
  EXPECT_TRUE(body_of(*picked).starts_with(R"({"path":")" + dir + R"(","files":[{"name":"A.PDF",)"))
      << body_of(*picked);

  // A cancelled dialog is a normal outcome: the answer is ok with null, not an error.
  harness.dialogs.folder = std::nullopt;
  auto cancelled = harness.post("select_pdf_folder", "{}");
  EXPECT_EQ(header_of(*cancelled, "Palvix-Response"), "ok");
  EXPECT_EQ(body_of(*cancelled), "null");
}

TEST_F(PdfCommandHandlerTest, SaveAnswersTrueOrFalse) {
  harness.dialogs.save_path = (folder / "out.pdf").string();
  // 80, 68 and 70 are the character codes of P, D and F.
  auto saved = harness.post("save_pdf_file", R"({"bytes":[80,68,70]})");
  EXPECT_EQ(body_of(*saved), "true");
  EXPECT_EQ(read(folder / "out.pdf"), "PDF");

  harness.dialogs.save_path = std::nullopt;
  auto cancelled = harness.post("save_pdf_file", R"({"bytes":[]})");
  EXPECT_EQ(header_of(*cancelled, "Palvix-Response"), "ok");
  EXPECT_EQ(body_of(*cancelled), "false");
  // Both requests opened the dialog, including the cancelled one with an empty byte list.
  EXPECT_EQ(harness.dialogs.opened, 2);
}

TEST_F(PdfCommandHandlerTest, ArgumentErrorsComeBeforeAnyWork) {
  // A usable save path is set, so a missing out.pdf below shows that the request was refused
  // before the dialog, not that there was nowhere to save.
  harness.dialogs.save_path = (folder / "out.pdf").string();
  // 256 is one above the largest value a byte can hold.
  auto refused = harness.post("save_pdf_file", R"({"bytes":[1,256]})");
  EXPECT_EQ(body_of(*refused),
            R"("invalid args `bytes` for command `save_pdf_file`: invalid value: integer `256`, )"
            R"(expected u8")");
  EXPECT_EQ(harness.dialogs.opened, 0);
  EXPECT_FALSE(fs::exists(folder / "out.pdf"));

  // Only the first of two bad arguments is reported, path before bytes.
  auto both_bad = harness.post("overwrite_pdf_file", R"({"path":5,"bytes":"x"})");
  EXPECT_EQ(body_of(*both_bad),
            R"("invalid args `path` for command `overwrite_pdf_file`: invalid type: integer )"
            R"(`5`, expected a string")");
  std::string target = (folder / "keep.pdf").string();
  write("keep.pdf", "old");
  // The path is valid this time, so the error moves on to bytes, and the existing file must keep
  // its content.
  auto bad_bytes = harness.post("overwrite_pdf_file", args({{"path", target}, {"bytes", "x"}}));
  EXPECT_EQ(body_of(*bad_bytes),
            R"("invalid args `bytes` for command `overwrite_pdf_file`: invalid type: string )"
            R"(\"x\", expected a sequence")");
  EXPECT_EQ(read(target), "old");
}

// The identity travels as the page keeps it: what read and overwrite answer is what a later
// overwrite or delete expects.
TEST_F(PdfCommandHandlerTest, IdentityGuardsOverwriteAndDelete) {
  std::string target = (folder / "x.pdf").string();
  write("x.pdf", "old");
  auto identity = harness.post("pdf_file_identity", args({{"path", target}}));
  ASSERT_EQ(header_of(*identity, "Palvix-Response"), "ok");
  auto loaded = nlohmann::json::parse(body_of(*identity));
  // The size travels as a decimal string, not as a JSON number.
  EXPECT_EQ(loaded["size"], "3");

  auto bytes = harness.post("read_pdf_file", args({{"path", target}, {"expected", loaded}}));
  EXPECT_EQ(body_of(*bytes), "old");

  // The unknown key must not cause an error. The bytes 65 and 66 are A and B, so the size goes
  // from 3 to 2 and the old identity stops matching even if the timestamps are equal.
  auto written = harness.post(
      "overwrite_pdf_file",
      args({{"path", target}, {"bytes", {65, 66}}, {"expected", loaded}, {"ignored", true}}));
  ASSERT_EQ(header_of(*written, "Palvix-Response"), "ok") << body_of(*written);
  auto rewritten = nlohmann::json::parse(body_of(*written));
  EXPECT_EQ(rewritten["size"], "2");
  EXPECT_EQ(read(target), "AB");

  // The identity from before the rewrite no longer matches.
  auto stale = harness.post("delete_pdf_file", args({{"path", target}, {"expected", loaded}}));
  EXPECT_EQ(body_of(*stale),
            R"("x.pdf changed on disk since it was loaded. Refresh the list and try again.")");
  EXPECT_TRUE(fs::exists(target));

  auto removed = harness.post("delete_pdf_file", args({{"path", target}, {"expected", rewritten}}));
  EXPECT_EQ(body_of(*removed), "null");
  EXPECT_FALSE(fs::exists(target));

  // Without an expected identity no comparison is asked for, so the error comes from the file
  // being gone.
  auto again = harness.post("delete_pdf_file", args({{"path", target}}));
  EXPECT_EQ(header_of(*again, "Palvix-Response"), "error");
  EXPECT_EQ(body_of(*again), R"x("No such file or directory (os error 2)")x");

  // The file no longer exists, yet the answer is about the argument, so arguments are checked
  // before the disk is touched.
  auto malformed = harness.post("delete_pdf_file", args({{"path", target}, {"expected", 7}}));
  EXPECT_EQ(body_of(*malformed),
            R"("invalid args `expected` for command `delete_pdf_file`: the file identity is not )"
            R"(an object")");
}

TEST_F(PdfCommandHandlerTest, MixedRequestCarriesBytesAsAnAttachment) {
  std::string target = (folder / "m.pdf").string();
  // The bytes value is a marker that points into the data sent after the JSON. Here 1 and 3 select
  // PDF out of xPDFy and leave out the bytes on either side.
  std::string json = args({{"path", target}, {"bytes", "__BYTES__:1:3"}});
  PostOptions options;
  options.content_type = "application/vnd.palvix.mixed";
  // The header tells where the JSON ends and the attached bytes begin, so it must give the exact
  // length of the JSON part.
  options.extra_headers = {{"Palvix-Json-Length", std::to_string(json.size())}};
  // The target does not exist yet and no identity is sent, so this overwrite creates the file.
  auto answer = harness.post("overwrite_pdf_file", json + "xPDFy", options);
  ASSERT_TRUE(answer);
  EXPECT_EQ(header_of(*answer, "Palvix-Response"), "ok");
  EXPECT_EQ(read(target), "PDF");

  // 3 and 9 reach past the five attached bytes, so the request must be refused and the file keep
  // its earlier content.
  std::string bad = args({{"path", target}, {"bytes", "__BYTES__:3:9"}});
  options.extra_headers = {{"Palvix-Json-Length", std::to_string(bad.size())}};
  auto refused = harness.post("overwrite_pdf_file", bad + "xPDFy", options);
  EXPECT_NE(body_of(*refused).find("attachment"), std::string::npos) << body_of(*refused);
  EXPECT_EQ(read(target), "PDF");
}

}  // namespace
}  // namespace palvix::bridge::testing

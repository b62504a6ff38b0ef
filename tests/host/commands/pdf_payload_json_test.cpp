/*
 * Pins the exact JSON text of the folder and file payloads, including the order of their members.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/commands/pdf_payload_json.h"

namespace palvix::commands {
namespace {

TEST(PdfPayloadJson, MembersComeInTheOrderThePageReads) {
  const PdfFolderPayload folder{"/home/u/scans",
                                {{"a.pdf", "/home/u/scans/a.pdf", 12},
                                 {"b.pdf", "/home/u/scans/b.pdf", 18446744073709551615u}}};

  // An ordered_json keeps insertion order, whereas the plain json type sorts its keys. The second
  // size is the largest 64-bit unsigned value, which a signed integer or a double could not carry
  // exactly.
  const nlohmann::ordered_json json = folder;
  EXPECT_EQ(json.dump(),
            R"({"path":"/home/u/scans","files":[)"
            R"({"name":"a.pdf","path":"/home/u/scans/a.pdf","size":12},)"
            R"({"name":"b.pdf","path":"/home/u/scans/b.pdf","size":18446744073709551615}]})");
}

TEST(PdfPayloadJson, EmptyListsAreArrays) {
  EXPECT_EQ(nlohmann::ordered_json(PdfFolderPayload{"/x", {}}).dump(),
            R"({"path":"/x","files":[]})");
  EXPECT_EQ(nlohmann::ordered_json(std::vector<PdfFilePayload>{}).dump(), "[]");
}

}  // namespace
}  // namespace palvix::commands

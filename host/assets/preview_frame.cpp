#include "host/assets/preview_frame.h"

#include <string>

namespace palvix::assets {

namespace {

// Takes one Blob from the app's page, always as a PDF: a file whose type says otherwise must not
// become a document of this origin. It hands the file to the host at its own URL and replaces
// itself with the document the host then answers, as a file on disk is shown; where that fails,
// with an object URL of this origin.
constexpr std::string_view kDocumentStart = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Preview</title></head><body><script>
"use strict";
const appOrigin = )html";
constexpr std::string_view kDocumentEnd = R"html(;
addEventListener("message", (event) => {
  if (event.source !== parent || event.origin !== appOrigin || !(event.data instanceof Blob)) return;
  const file = new Blob([event.data], { type: "application/pdf" });
  const own = location.href.replace(/[?#].*$/, "");
  // As bytes: the web view hands a Blob body of a request to the host as nothing it can read.
  file.arrayBuffer().then((bytes) => fetch(own, { method: "PUT", body: bytes })).then((answer) => {
    if (!answer.ok) throw new Error(answer.statusText);
    location.replace(own + "/document");
  }).catch(() => location.replace(URL.createObjectURL(file)));
});
parent.postMessage("palvix-preview-ready", appOrigin);
</script></body></html>
)html";

}  // namespace

WebResponse answer_preview_frame_request(std::string_view app_origin) {
  std::string document(kDocumentStart);
  document.append("\"").append(app_origin).append("\"").append(kDocumentEnd);
  WebResponse response;
  response.add_header("Content-Type", "text/html; charset=utf-8");
  response.add_header("Cache-Control", "no-store");
  response.body.assign(document.begin(), document.end());
  return response;
}

}  // namespace palvix::assets

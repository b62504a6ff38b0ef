// The suite's own inputs: real PDFs made with pdf-lib (the e2e tests' copy), a little text on
// every page; bulky ones carry a random-noise image per page so that nothing compresses.
import crypto from "node:crypto";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { makePdf } from "../../tests/e2e/harness/ui.mjs";

const require = createRequire(new URL("../../tests/e2e/package.json", import.meta.url));
const pdfLib = require("pdf-lib");
const { PDFDocument } = pdfLib;

export async function workDir(prefix) {
  return fs.mkdtemp(path.join(process.env.PALVIX_BENCH_TMP ?? os.tmpdir(), prefix));
}

// A PDF whose page n reads "<tag> page <n>": the same inputs the UI tests make.
export { makePdf as textPdf };

/**
 * A PDF of about `targetBytes` (a little under): `pageCount` pages, each with its text line and
 * one uncompressed grey image of random bytes.
 */
export async function bulkyPdf(targetBytes, pageCount, tag) {
  const width = 4096;
  const overhead = 64 * 1024;
  const rowsPerPage = Math.floor((targetBytes - overhead) / pageCount / width);
  const document = await PDFDocument.load(await makePdf(pageCount, tag));
  for (const page of document.getPages()) {
    const image = document.context.stream(crypto.randomBytes(width * rowsPerPage), {
      Type: "XObject",
      Subtype: "Image",
      Width: width,
      Height: rowsPerPage,
      ColorSpace: "DeviceGray",
      BitsPerComponent: 8,
    });
    const name = page.node.newXObject("Noise", document.context.register(image));
    page.pushOperators(
      pdfLib.pushGraphicsState(),
      pdfLib.concatTransformationMatrix(200, 0, 0, 200, 50, 50),
      pdfLib.drawObject(name),
      pdfLib.popGraphicsState(),
    );
  }
  // Keep the file plain so its size is what the streams make it.
  return document.save({ useObjectStreams: false });
}

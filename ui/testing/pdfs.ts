// Plain PDFs for every kind of test: the unit tests, the real-window tests and the benchmarks,
// which load this file through tests/e2e/harness/uiTesting.mjs. It imports pdf-lib only.

import { PDFDocument, PDFName, StandardFonts } from "@cantoo/pdf-lib";

export interface PdfOptions {
  /** Bulk that every copy of a page carries: an unrendered stream in the page's dictionary. */
  fillerBytes?: number;
}

/**
 * A PDF whose page n reads "<tag> page <n>". With a numeric tag the page is also `tag * 100 + n`
 * points wide, so unit tests tell pages apart without reading text.
 */
export async function makePdf(
  pageCount: number,
  tag: number | string = 1,
  { fillerBytes = 0 }: PdfOptions = {},
): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  for (let n = 1; n <= pageCount; n++) {
    const page = document.addPage([typeof tag === "number" ? tag * 100 + n : 300, 400]);
    page.drawText(`${tag} page ${n}`, { x: 30, y: 340, size: 18, font });
    if (fillerBytes > 0) {
      const filler = document.context.stream(new Uint8Array(fillerBytes).fill(32));
      page.node.set(PDFName.of("PalvixFiller"), document.context.register(filler));
    }
  }
  return document.save({ addDefaultPage: false });
}

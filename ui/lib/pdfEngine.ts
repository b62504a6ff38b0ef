// The few pdf-lib calls the page makes. Encrypted documents are refused, never opened anyway.

import { ParseSpeeds, PDFDocument, type PDFPage } from "pdf-lib";

/**
 * How pdf-lib shares its thread: on the page it yields to the event loop every few objects so
 * the screen stays live; in a worker nothing else waits, and each yield costs a clamped timer.
 * The output is the same either way.
 */
export type Pace = "page" | "worker";

export function loadPdf(bytes: Uint8Array, pace: Pace = "page"): Promise<PDFDocument> {
  return PDFDocument.load(bytes, {
    ignoreEncryption: false,
    ...(pace === "worker" && { parseSpeed: ParseSpeeds.Fastest }),
  });
}

export async function countPages(bytes: Uint8Array): Promise<number> {
  return (await loadPdf(bytes)).getPageCount();
}

/**
 * A new document made of pages copied from others, saved with pdf-lib's default settings.
 * The copies go into the page tree only when it is saved, last one first: pdf-lib finds a
 * page's place by walking the pages before it, so adding at the end one by one would cost
 * time growing with the square of the page count, and adding at the front costs nothing.
 */
export class PdfBuilder {
  private readonly copies: PDFPage[] = [];

  private constructor(
    private readonly document: PDFDocument,
    private readonly pace: Pace,
  ) {}

  static async create(pace: Pace = "page"): Promise<PdfBuilder> {
    return new PdfBuilder(await PDFDocument.create(), pace);
  }

  /** Copies the pages at `indices` of the source, in that order, after those already taken. */
  async append(sourceBytes: Uint8Array, indices: number[]): Promise<void> {
    const source = await loadPdf(sourceBytes, this.pace);
    this.copies.push(...(await this.document.copyPages(source, indices)));
  }

  async save(): Promise<Uint8Array> {
    for (let i = this.copies.length - 1; i >= 0; i--) {
      this.document.insertPage(0, this.copies[i]);
    }
    this.copies.length = 0;
    return this.document.save(this.pace === "worker" ? { objectsPerTick: Infinity } : {});
  }
}

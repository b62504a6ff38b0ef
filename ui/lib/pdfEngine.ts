// The few pdf-lib calls the page makes. Encrypted documents are refused, never opened anyway.

import { ParseSpeeds, PDFDocument, PDFName, type PDFPage } from "pdf-lib";
import { ConcatenatedStructure } from "./documentStructure/concatenation";
import { removePages } from "./documentStructure/pageRemoval";
import { copyPages } from "./pageCopier";

/**
 * How pdf-lib shares its thread: on the page it yields to the event loop every few objects so
 * the screen stays live; in a worker nothing else waits, and each yield costs a clamped timer.
 * The output is the same either way.
 */
export type Pace = "page" | "worker";

export function loadPdf(
  bytes: Uint8Array,
  pace: Pace = "page",
  keepInformation = false,
): Promise<PDFDocument> {
  return PDFDocument.load(bytes, {
    ignoreEncryption: false,
    updateMetadata: !keepInformation,
    ...(pace === "worker" && { parseSpeed: ParseSpeeds.Fastest }),
  });
}

export async function countPages(bytes: Uint8Array): Promise<number> {
  return (await loadPdf(bytes)).getPageCount();
}

/**
 * A new document made of pages copied from others, saved with pdf-lib's default settings, with
 * the bookmarks, links, named destinations and page labels that travel with those pages.
 * The copies go into the page tree only when it is saved, last one first: pdf-lib finds a
 * page's place by walking the pages before it, so adding at the end one by one would cost
 * time growing with the square of the page count, and adding at the front costs nothing.
 */
export class PdfBuilder {
  private readonly copies: PDFPage[] = [];
  private readonly structure: ConcatenatedStructure;

  private constructor(
    private readonly document: PDFDocument,
    private readonly pace: Pace,
  ) {
    this.structure = new ConcatenatedStructure(document.context);
  }

  static async create(pace: Pace = "page"): Promise<PdfBuilder> {
    return new PdfBuilder(await PDFDocument.create(), pace);
  }

  /**
   * Copies the pages at `indices` of the source, in that order, after those already taken; the
   * output's outline gets an entry titled `fileName` for them.
   */
  async append(sourceBytes: Uint8Array, indices: number[], fileName: string): Promise<void> {
    const source = await loadPdf(sourceBytes, this.pace);
    const prepared = this.structure.prepareSource(source, indices);
    const copies = copyPages(this.document, source, indices);
    this.structure.addSource(
      prepared,
      copies.map((copy) => copy.ref),
      fileName,
    );
    this.copies.push(...copies);
  }

  async save(): Promise<Uint8Array> {
    for (let i = this.copies.length - 1; i >= 0; i--) {
      this.document.insertPage(0, this.copies[i]);
    }
    this.copies.length = 0;
    for (const [key, value] of Object.entries(this.structure.finish())) {
      this.document.catalog.set(PDFName.of(key), value);
    }
    return this.document.save(this.pace === "worker" ? { objectsPerTick: Infinity } : {});
  }
}

/**
 * The document without the pages at `indices`, everything else of it kept (see
 * documentStructure/pageRemoval); at least one page must remain.
 */
export async function withoutPages(
  bytes: Uint8Array,
  indices: number[],
  pace: Pace = "page",
): Promise<Uint8Array> {
  const document = await loadPdf(bytes, pace, true);
  removePages(document, indices);
  return document.save({
    addDefaultPage: false,
    updateFieldAppearances: false,
    ...(pace === "worker" && { objectsPerTick: Infinity }),
  });
}

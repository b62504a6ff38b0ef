// The few pdf-lib calls the page makes. Encrypted documents are refused, never opened anyway.

import { PDFDocument } from "pdf-lib";

export function loadPdf(bytes: Uint8Array): Promise<PDFDocument> {
  return PDFDocument.load(bytes, { ignoreEncryption: false });
}

export async function countPages(bytes: Uint8Array): Promise<number> {
  return (await loadPdf(bytes)).getPageCount();
}

export function createPdf(): Promise<PDFDocument> {
  return PDFDocument.create();
}

/** Copies the pages at `indices`, in that order, to the end of `target`. */
export async function appendPages(
  target: PDFDocument,
  sourceBytes: Uint8Array,
  indices: number[],
): Promise<void> {
  const source = await loadPdf(sourceBytes);
  const copies = await target.copyPages(source, indices);
  for (const page of copies) {
    target.addPage(page);
  }
}

export function savePdf(document: PDFDocument): Promise<Uint8Array> {
  return document.save();
}

export async function fileBytes(file: Blob): Promise<Uint8Array> {
  return new Uint8Array(await file.arrayBuffer());
}

export function pdfFile(bytes: Uint8Array, name: string): File {
  return new File([bytes as Uint8Array<ArrayBuffer>], name, { type: "application/pdf" });
}

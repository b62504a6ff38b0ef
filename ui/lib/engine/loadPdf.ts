// The few pdf-lib calls that parse. Encrypted documents are refused, never opened anyway.

import { ParseSpeeds, PDFDocument, PDFName, PDFParser, PDFRef } from "pdf-lib";

/**
 * How pdf-lib shares its thread: on the page it yields to the event loop every few objects so
 * the screen stays live; in a worker nothing else waits, and each yield costs a clamped timer.
 * The output is the same either way.
 */
export type Pace = "page" | "worker";

// pdf-lib's parser copies every stream's bytes out of the file it parses; a view of them does
// as well and keeps one copy of a large scan in memory instead of two. The views live as long
// as the parsed document, whose bytes the callers keep unchanged until they drop it.
const byteStream = Object.getPrototypeOf(
  (PDFParser.forBytesWithOptions(new Uint8Array(0)) as unknown as { bytes: object }).bytes,
) as { slice(this: { bytes: Uint8Array }, start: number, end: number): Uint8Array };
byteStream.slice = function (start, end) {
  return this.bytes.subarray(start, end);
};

// Every name the parser meets goes through PDFName.of, which decodes "#xx" escapes before it
// looks the name up in its pool, for a name it has seen a thousand times as well. Names are
// pooled and never change, so the same text always gives the same name: remembered here.
const namesSeen = new Map<string, PDFName>();
const nameOf = PDFName.of;
(PDFName as { of: (name: string) => PDFName }).of = (name) => {
  let found = namesSeen.get(name);
  if (found === undefined) {
    found = nameOf(name);
    if (namesSeen.size < 100_000) namesSeen.set(name, found);
  }
  return found;
};

// References likewise: PDFRef.of builds a text key for every one it is asked for. Those of
// generation 0, nearly all, are remembered by number.
const refsByNumber: PDFRef[] = [];
const refOf = PDFRef.of;
(PDFRef as { of: (objectNumber: number, generationNumber?: number) => PDFRef }).of = (
  objectNumber,
  generationNumber = 0,
) => {
  if (generationNumber !== 0 || objectNumber > 10_000_000) {
    return refOf(objectNumber, generationNumber);
  }
  return (refsByNumber[objectNumber] ??= refOf(objectNumber, 0));
};

export function loadPdf(bytes: Uint8Array, pace: Pace = "page"): Promise<PDFDocument> {
  return PDFDocument.load(bytes, {
    ignoreEncryption: false,
    updateMetadata: false,
    ...(pace === "worker" && { parseSpeed: ParseSpeeds.Fastest }),
  });
}

// A page whose content stream cannot be decoded loses that content, not its place in the
// output: the stream is replaced by an empty one, so what is written from the file stays a
// valid PDF. Only streams whose filters the engine knows are judged; others pass as they are.

import {
  decodePDFRawStream,
  PDFArray,
  PDFInvalidObject,
  PDFName,
  PDFRawStream,
  PDFRef,
  type PDFContext,
  type PDFPageLeaf,
} from "@cantoo/pdf-lib";

const KNOWN_FILTERS = new Set([
  "/FlateDecode",
  "/LZWDecode",
  "/ASCIIHexDecode",
  "/ASCII85Decode",
  "/RunLengthDecode",
]);

/** A zlib header: deflate, a window of at most 32 KiB, its check bits right (RFC 1950). */
function zlibHeader(bytes: Uint8Array): boolean {
  return (
    bytes.length >= 2 &&
    (bytes[0] & 0x0f) === 8 &&
    bytes[0] >> 4 <= 7 &&
    ((bytes[0] << 8) | bytes[1]) % 31 === 0
  );
}

function decodes(stream: PDFRawStream): boolean {
  const filter = stream.dict.lookup(PDFName.of("Filter"));
  const filters = filter instanceof PDFArray ? filter.asArray() : filter ? [filter] : [];
  if (filters.some((name) => !KNOWN_FILTERS.has(String(name)))) return true;
  try {
    // The engine's own inflater forgives a broken zlib header that other readers refuse.
    if (String(filters[0]) === "/FlateDecode" && !zlibHeader(stream.contents)) return false;
    decodePDFRawStream(stream).decode();
    return true;
  } catch {
    return false;
  }
}

/** Empties the content streams of `pages` that cannot be decoded; how many there were. */
export function emptyUndecodableContents(context: PDFContext, pages: PDFPageLeaf[]): number {
  let emptied = 0;
  for (const page of pages) {
    const contents = page.get(PDFName.of("Contents"));
    const refs = contents instanceof PDFArray ? contents.asArray() : [contents];
    for (const ref of refs) {
      if (!(ref instanceof PDFRef)) continue;
      const stream = context.lookup(ref);
      // An object the parser could not read is kept as its raw bytes: no content either.
      if (
        stream instanceof PDFInvalidObject ||
        (stream instanceof PDFRawStream && !decodes(stream))
      ) {
        context.assign(ref, context.stream(new Uint8Array(0)));
        emptied++;
      }
    }
  }
  return emptied;
}

// Copies pages of one document into another with the references between them kept: a link or
// an annotation's /P that names a chosen page lands on that page's copy. pdf-lib's copyPages
// copies each page by value, so such a reference would copy the page a second time, outside
// the page tree.

import {
  PDFArray,
  PDFDict,
  PDFObjectCopier,
  PDFPage,
  PDFPageLeaf,
  PDFName,
  type PDFDocument,
  type PDFObject,
  type PDFRef,
} from "pdf-lib";

const ANNOTS = PDFName.of("Annots");
const POINTERS = ["Popup", "Parent", "IRT"].map((key) => PDFName.of(key));

/** Copies of the pages at `indices` of `source`, in that order, not yet in `output`'s tree. */
export function copyPages(output: PDFDocument, source: PDFDocument, indices: number[]): PDFPage[] {
  const { context } = output;
  const copier = PDFObjectCopier.for(source.context, context);
  // The copier maps each reference it meets to one copy; mapping the chosen pages to the
  // references of their copies before copying anything makes references to them land there.
  const mapped = (copier as unknown as { traversedObjects: Map<PDFObject, PDFObject> })
    .traversedObjects;
  const pages = source.getPages();
  for (const index of new Set(indices)) {
    mapped.set(pages[index].ref, context.nextRef());
  }
  const copied = new Set<PDFRef>();
  const seen = new Set<PDFObject>();
  return indices.map((index) => {
    const first = mapped.get(pages[index].ref) as PDFRef;
    const ref = copied.has(first) ? context.nextRef() : first;
    copied.add(ref);
    const leaf = copier.copy(pages[index].node) as PDFPageLeaf;
    context.assign(ref, leaf);
    ownAnnotations(output, leaf, ref, seen);
    return PDFPage.of(leaf, ref, output);
  });
}

/**
 * A page chosen twice shares its annotations with its first copy: the second one gets its own
 * (shallow) copies, naming it in /P, with popups and replies pointing among them.
 */
function ownAnnotations(
  output: PDFDocument,
  page: PDFDict,
  pageRef: PDFRef,
  seen: Set<PDFObject>,
): void {
  const { context } = output;
  const original = page.lookup(ANNOTS);
  if (!(original instanceof PDFArray)) return;
  const annots = seen.has(original) ? original.clone() : original;
  if (annots !== original) page.set(ANNOTS, annots);
  seen.add(annots);
  const clones = new Map<PDFObject, PDFRef>();
  for (let k = 0; k < annots.size(); k++) {
    const entry = annots.get(k);
    const dict = context.lookup(entry);
    if (!(dict instanceof PDFDict)) continue;
    if (seen.has(entry) || seen.has(dict)) {
      const clone = context.register(dict.clone(context));
      clones.set(entry, clone);
      annots.set(k, clone);
    } else {
      seen.add(entry);
      seen.add(dict);
    }
  }
  for (const clone of clones.values()) {
    const dict = context.lookup(clone, PDFDict);
    if (dict.has(PDFName.of("P"))) dict.set(PDFName.of("P"), pageRef);
    for (const key of POINTERS) {
      const pointer = dict.get(key);
      const moved = pointer && clones.get(pointer);
      if (moved) dict.set(key, moved);
    }
  }
}

// Walking the object graph: which objects a document still uses, and cutting the references
// that must not be followed (to pages that go, or to pages that are not being copied).

import {
  PDFArray,
  PDFDict,
  PDFName,
  PDFNull,
  PDFRef,
  PDFStream,
  type PDFContext,
  type PDFObject,
} from "@cantoo/pdf-lib";

const PARENT = PDFName.of("Parent");

/**
 * Every object reachable from `roots`, where each reference in `cut` met on the way is replaced
 * by null (a dictionary entry is removed) instead of followed. The /Parent entries of `roots`
 * themselves are neither followed nor cut: a page walked as a root keeps its place in its tree.
 */
export function cutReferences(
  context: PDFContext,
  roots: PDFObject[],
  cut: ReadonlySet<PDFRef>,
): Set<PDFRef> {
  const reached = new Set<PDFRef>();
  const seen = new Set<PDFObject>();
  const pending: PDFObject[] = [];
  const rootDicts = new Set<PDFObject>();

  const follow = (value: PDFObject): void => {
    if (value instanceof PDFRef) {
      if (reached.has(value)) return;
      reached.add(value);
      const target = context.lookup(value);
      if (target) pending.push(target);
    } else if (
      value instanceof PDFDict ||
      value instanceof PDFArray ||
      value instanceof PDFStream
    ) {
      pending.push(value);
    }
  };

  for (const root of roots) {
    follow(root);
    const target = context.lookup(root);
    if (target) rootDicts.add(target);
  }

  while (pending.length > 0) {
    const object = pending.pop()!;
    if (seen.has(object)) continue;
    seen.add(object);
    const dict = object instanceof PDFStream ? object.dict : object;
    if (dict instanceof PDFDict) {
      for (const [key, value] of dict.entries()) {
        if (key === PARENT && rootDicts.has(object)) continue;
        if (value instanceof PDFRef && cut.has(value)) dict.delete(key);
        else follow(value);
      }
    } else if (dict instanceof PDFArray) {
      for (let i = 0; i < dict.size(); i++) {
        const value = dict.get(i);
        if (value instanceof PDFRef && cut.has(value)) dict.set(i, PDFNull);
        else follow(value);
      }
    }
  }
  return reached;
}

/**
 * Removes from the document's objects every object its trailer no longer reaches, after cutting
 * the references in `cut`: pages taken out of the tree, with everything only they used, and
 * objects of earlier revisions the parser kept, never reach the written file.
 */
export function dropUnreachableObjects(
  context: PDFContext,
  cut: ReadonlySet<PDFRef> = new Set(),
): void {
  const { Root, Info } = context.trailerInfo;
  const roots = [Root, Info].filter((root): root is PDFObject => root !== undefined);
  const reached = cutReferences(context, roots, cut);
  for (const [ref] of context.enumerateIndirectObjects()) {
    if (!reached.has(ref)) context.delete(ref);
  }
}

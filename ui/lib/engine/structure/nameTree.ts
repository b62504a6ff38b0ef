// Name trees (the catalog's /Names entries), and the byte keys that names and strings share.
// A key is held as a "byte string": one character per byte, so keys from names, literal strings
// and hex strings compare equal when their bytes do, and sort in byte order.

import {
  PDFArray,
  PDFHexString,
  PDFName,
  PDFString,
  type PDFContext,
  type PDFObject,
  type PDFRef,
} from "@cantoo/pdf-lib";
import { arrayOf, dictOf } from "./lookups";

export function byteString(bytes: Uint8Array): string {
  let text = "";
  for (let start = 0; start < bytes.length; start += 4096) {
    text += String.fromCharCode(...bytes.subarray(start, start + 4096));
  }
  return text;
}

/** The key of a name, literal string or hex string; undefined for anything else. */
export function keyOf(value: PDFObject | undefined): string | undefined {
  if (value instanceof PDFName || value instanceof PDFString || value instanceof PDFHexString) {
    return byteString(value.asBytes());
  }
  return undefined;
}

/** A string object holding the key's bytes exactly. */
export function stringOfKey(key: string): PDFHexString {
  let hex = "";
  for (let i = 0; i < key.length; i++) {
    hex += key.charCodeAt(i).toString(16).padStart(2, "0");
  }
  return PDFHexString.of(hex);
}

// Nodes deeper than this are not followed: real trees are a few levels deep.
const MAX_DEPTH = 32;

/** Every key and value of the tree at `root`, in tree order; a node met twice is read once. */
export function readNameTree(
  context: PDFContext,
  root: PDFObject | undefined,
): Array<[string, PDFObject]> {
  const entries: Array<[string, PDFObject]> = [];
  const seen = new Set<PDFObject>();
  const visit = (value: PDFObject | undefined, depth: number) => {
    const node = dictOf(context, value);
    if (!node || seen.has(node) || depth > MAX_DEPTH) return;
    seen.add(node);
    const names = arrayOf(context, node.get(PDFName.of("Names")));
    for (let i = 0; names && i + 1 < names.size(); i += 2) {
      const key = keyOf(context.lookup(names.get(i)));
      if (key !== undefined) entries.push([key, names.get(i + 1)]);
    }
    const kids = arrayOf(context, node.get(PDFName.of("Kids")));
    for (let i = 0; kids && i < kids.size(); i++) visit(kids.get(i), depth + 1);
  };
  visit(root, 0);
  return entries;
}

// Keys per leaf and kids per node of a written tree.
const FAN_OUT = 64;

/**
 * A name tree holding `entries` (keys distinct), sorted by their bytes as readers expect; its
 * root's reference. Large trees get intermediate nodes so that no array grows without bound.
 */
export function writeNameTree(context: PDFContext, entries: Array<[string, PDFObject]>): PDFRef {
  const sorted = [...entries].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  if (sorted.length <= FAN_OUT) {
    return context.register(context.obj({ Names: flatten(context, sorted) }));
  }
  type Node = { ref: PDFRef; first: string; last: string };
  let level: Node[] = [];
  for (let start = 0; start < sorted.length; start += FAN_OUT) {
    const chunk = sorted.slice(start, start + FAN_OUT);
    level.push(
      node(context, chunk[0][0], chunk[chunk.length - 1][0], { Names: flatten(context, chunk) }),
    );
  }
  while (level.length > FAN_OUT) {
    const parents: Node[] = [];
    for (let start = 0; start < level.length; start += FAN_OUT) {
      const chunk = level.slice(start, start + FAN_OUT);
      parents.push(
        node(context, chunk[0].first, chunk[chunk.length - 1].last, {
          Kids: chunk.map((kid) => kid.ref),
        }),
      );
    }
    level = parents;
  }
  return context.register(context.obj({ Kids: level.map((kid) => kid.ref) }));
}

function flatten(context: PDFContext, entries: Array<[string, PDFObject]>): PDFArray {
  const array = context.obj([]);
  for (const [key, value] of entries) {
    array.push(stringOfKey(key));
    array.push(value);
  }
  return array;
}

function node(
  context: PDFContext,
  first: string,
  last: string,
  content: { Names: PDFArray } | { Kids: PDFRef[] },
): { ref: PDFRef; first: string; last: string } {
  const dict = context.obj({ ...content, Limits: [stringOfKey(first), stringOfKey(last)] });
  return { ref: context.register(dict), first, last };
}

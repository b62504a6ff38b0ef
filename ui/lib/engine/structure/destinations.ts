// Where bookmarks, links and named destinations of one document lead: to which of its pages,
// shown how. Destinations come as arrays [page /Fit …], as names looked up in the catalog's
// /Dests dictionary, as strings looked up in the /Names /Dests tree, or inside a GoTo action.

import {
  PDFArray,
  PDFDict,
  PDFHexString,
  PDFName,
  PDFNull,
  PDFNumber,
  PDFRef,
  PDFString,
  type PDFContext,
  type PDFDocument,
  type PDFObject,
} from "@cantoo/pdf-lib";
import { arrayOf, dictOf } from "./lookups";
import { keyOf, readNameTree } from "./nameTree";

/** A page of the document and how to show it: the rest of the array, e.g. [/XYZ 0 792 null]. */
export interface PageView {
  page: number;
  view: PDFObject[];
}

export type Target =
  /** A page of this document; `name` is the named destination that led there, if any. */
  | ({ kind: "page"; name?: string } & PageView)
  /** No destination and no action. */
  | { kind: "none" }
  /** An action that goes somewhere else: a web address, another file, a script. */
  | { kind: "action" }
  /** A destination that names no page of this document. */
  | { kind: "lost" };

/** Which entry of a bookmark or link held its destination: /Dest, or the GoTo action /A. */
export type Holder = "Dest" | "A";

export interface ItemTarget {
  target: Target;
  holder?: Holder;
}

const GOTO = PDFName.of("GoTo");
const LOST: Target = { kind: "lost" };

export class Destinations {
  private constructor(
    readonly context: PDFContext,
    /** Source page references by position. */
    readonly pageRefs: PDFRef[],
    private readonly pageIndex: Map<PDFRef, number>,
    /** The catalog's /Dests dictionary, keyed by name. */
    readonly byName: Map<string, PDFObject>,
    /** The /Names /Dests tree, keyed by string. */
    readonly byString: Map<string, PDFObject>,
  ) {}

  static of(document: PDFDocument): Destinations {
    const { context, catalog } = document;
    const pageRefs = document.getPages().map((page) => page.ref);
    const pageIndex = new Map(pageRefs.map((ref, index) => [ref, index] as const));
    const byName = new Map<string, PDFObject>();
    for (const [key, value] of dictOf(context, catalog.get(PDFName.of("Dests")))?.entries() ?? []) {
      byName.set(keyOf(key)!, value);
    }
    const names = dictOf(context, catalog.get(PDFName.of("Names")));
    const byString = new Map<string, PDFObject>();
    for (const [key, value] of readNameTree(context, names?.get(PDFName.of("Dests")))) {
      if (!byString.has(key)) byString.set(key, value);
    }
    return new Destinations(context, pageRefs, pageIndex, byName, byString);
  }

  /** Where a bookmark or link dictionary leads, and which of its entries says so. */
  ofItem(item: PDFDict): ItemTarget {
    const dest = item.get(PDFName.of("Dest"));
    if (dest !== undefined && dest !== PDFNull)
      return { target: this.resolve(dest), holder: "Dest" };
    const action = dictOf(this.context, item.get(PDFName.of("A")));
    if (!action) return { target: { kind: "none" } };
    if (this.context.lookup(action.get(PDFName.of("S"))) !== GOTO) {
      return { target: { kind: "action" }, holder: "A" };
    }
    return { target: this.resolve(action.get(PDFName.of("D"))), holder: "A" };
  }

  /** A destination in any of its forms. */
  resolve(dest: PDFObject | undefined): Target {
    const value = dest === undefined ? undefined : this.context.lookup(dest);
    if (value instanceof PDFArray) return this.explicit(value);
    const key = keyOf(value);
    if (key === undefined) return LOST;
    const found =
      value instanceof PDFName
        ? (this.byName.get(key) ?? this.byString.get(key))
        : (this.byString.get(key) ?? this.byName.get(key));
    const target = this.named(found);
    return target.kind === "page" ? { ...target, name: key } : target;
  }

  /** The value of a named destination: an array, or a dictionary whose /D is one. */
  named(value: PDFObject | undefined): Target {
    const array =
      arrayOf(this.context, value) ??
      arrayOf(this.context, dictOf(this.context, value)?.get(PDFName.of("D")));
    return array ? this.explicit(array) : LOST;
  }

  private explicit(array: PDFArray): Target {
    const first = array.size() > 0 ? array.get(0) : undefined;
    const page = first instanceof PDFRef ? this.pageIndex.get(first) : undefined;
    if (page === undefined) return LOST;
    const view = array
      .asArray()
      .slice(1)
      .map((part) => {
        const value = this.context.lookup(part);
        return value instanceof PDFName || value instanceof PDFNumber ? value : PDFNull;
      });
    return { kind: "page", page, view };
  }
}

/** A destination array to `page` shown as `view`. */
export function destinationArray(context: PDFContext, page: PDFRef, view: PDFObject[]): PDFArray {
  const array = context.obj([page]);
  for (const part of view) array.push(part);
  return array;
}

/** Points an item at `dest` through the entry it used before (a plain /Dest when it had none). */
export function setDestination(
  context: PDFContext,
  item: PDFDict,
  holder: Holder | undefined,
  dest: PDFArray | PDFString | PDFHexString,
): void {
  if (holder === "A") {
    item.delete(PDFName.of("Dest"));
    item.set(PDFName.of("A"), context.obj({ S: "GoTo", D: dest }));
  } else {
    item.delete(PDFName.of("A"));
    item.set(PDFName.of("Dest"), dest);
  }
}

/** Takes away an item's destination or GoTo action; other actions stay. */
export function clearDestination(context: PDFContext, item: PDFDict): void {
  item.delete(PDFName.of("Dest"));
  const action = dictOf(context, item.get(PDFName.of("A")));
  if (action && context.lookup(action.get(PDFName.of("S"))) === GOTO) item.delete(PDFName.of("A"));
}

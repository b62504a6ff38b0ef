// The outline (bookmarks): read as a tree, cut down to the pages that remain, written again with
// its links (/Parent, /First, /Last, /Prev, /Next) and counts recomputed.

import {
  PDFDict,
  PDFName,
  PDFNumber,
  PDFRef,
  type PDFContext,
  type PDFObject,
} from "@cantoo/pdf-lib";
import type { Destinations, ItemTarget, PageView } from "./destinations";
import { dictOf } from "./lookups";

export interface OutlineItem extends ItemTarget {
  dict: PDFDict;
  ref?: PDFRef;
  /** Shown with its children unfolded. */
  open: boolean;
  children: OutlineItem[];
}

// Deeper outlines are cut there; items past the cap are dropped rather than overflowing the stack.
const MAX_DEPTH = 256;

/** The items of the document's outline, top level first. */
export function readOutline(destinations: Destinations, catalog: PDFDict): OutlineItem[] {
  const { context } = destinations;
  const seen = new Set<PDFDict>();
  const children = (parent: PDFDict | undefined, depth: number): OutlineItem[] => {
    const items: OutlineItem[] = [];
    if (!parent || depth > MAX_DEPTH) return items;
    let link: PDFObject | undefined = parent.get(PDFName.of("First"));
    for (let dict = dictOf(context, link); dict && !seen.has(dict); dict = dictOf(context, link)) {
      seen.add(dict);
      const count = context.lookup(dict.get(PDFName.of("Count")));
      items.push({
        ...destinations.ofItem(dict),
        dict,
        ref: link instanceof PDFRef ? link : undefined,
        open: count instanceof PDFNumber && count.asNumber() > 0,
        children: children(dict, depth + 1),
      });
      link = dict.get(PDFName.of("Next"));
    }
    return items;
  };
  return children(dictOf(context, catalog.get(PDFName.of("Outlines"))), 0);
}

export interface KeptItem {
  item: OutlineItem;
  /** Where the item leads now: its own destination, or a kept descendant's page. */
  goesTo: "own" | PageView | undefined;
  children: KeptItem[];
}

/**
 * The items that remain when only the pages for which `isKept` holds remain. An item leading to
 * a page that goes stays while it keeps children, and then leads where its first kept
 * descendant does; a heading without a destination goes with the last of its children.
 */
export function keepOutline(items: OutlineItem[], isKept: (page: number) => boolean): KeptItem[] {
  const kept: KeptItem[] = [];
  for (const item of items) {
    const children = keepOutline(item.children, isKept);
    const { target } = item;
    if (target.kind === "page") {
      if (isKept(target.page)) {
        kept.push({ item, goesTo: "own", children });
      } else if (children.length > 0) {
        kept.push({ item, goesTo: firstPageIn(children), children });
      }
    } else if (children.length > 0 || item.children.length === 0 || target.kind === "action") {
      kept.push({ item, goesTo: "own", children });
    }
  }
  return kept;
}

function firstPageIn(items: KeptItem[]): PageView | undefined {
  for (const { item, goesTo, children } of items) {
    if (goesTo === "own" && item.target.kind === "page") return item.target;
    if (goesTo !== "own" && goesTo !== undefined) return goesTo;
    const below = firstPageIn(children);
    if (below) return below;
  }
  return undefined;
}

/** What writing an item needs: the dictionary to fill and the reference it is written under. */
export interface WrittenItem {
  ref: PDFRef;
  dict: PDFDict;
}

/**
 * Writes `items` as the children of the item or outline root at `parent`, each through
 * `write` (which gives the dictionary to fill); returns the entries the parent needs.
 */
export function linkOutline(
  context: PDFContext,
  parent: PDFRef,
  items: KeptItem[],
  write: (kept: KeptItem) => WrittenItem,
): { first?: PDFRef; last?: PDFRef; visible: number } {
  const written = items.map(write);
  let visible = 0;
  written.forEach(({ ref, dict }, index) => {
    const kept = items[index];
    const below = linkOutline(context, ref, kept.children, write);
    dict.set(PDFName.of("Parent"), parent);
    setOrDelete(dict, "Prev", written[index - 1]?.ref);
    setOrDelete(dict, "Next", written[index + 1]?.ref);
    setOrDelete(dict, "First", below.first);
    setOrDelete(dict, "Last", below.last);
    if (kept.children.length > 0) {
      dict.set(PDFName.of("Count"), context.obj(kept.item.open ? below.visible : -below.visible));
    } else {
      dict.delete(PDFName.of("Count"));
    }
    visible += 1 + (kept.item.open ? below.visible : 0);
  });
  return { first: written[0]?.ref, last: written[written.length - 1]?.ref, visible };
}

function setOrDelete(dict: PDFDict, key: string, value: PDFRef | undefined): void {
  if (value) dict.set(PDFName.of(key), value);
  else dict.delete(PDFName.of(key));
}

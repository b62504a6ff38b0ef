// Page removal, the engine's part of Delete: takes pages out of a parsed document and keeps
// everything else of it. The outline, named destinations, page labels, links, form fields and
// the open action lose only what belonged to the pages that go; document information, XMP
// metadata, viewer preferences and the kept pages themselves stay as they were. Objects nothing
// reaches any more (the removed pages with their content, resources and annotations) are dropped
// before the document is saved.

import {
  PDFArray,
  PDFDict,
  PDFName,
  PDFPageLeaf,
  PDFRef,
  type PDFContext,
  type PDFDocument,
  type PDFObject,
} from "@cantoo/pdf-lib";
import {
  clearDestination,
  destinationArray,
  Destinations,
  setDestination,
  type Target,
} from "./destinations";
import { arrayOf, dictOf } from "./lookups";
import { readNameTree, writeNameTree } from "./nameTree";
import { keepOutline, linkOutline, readOutline, type OutlineItem } from "./outline";
import { PageLabelRanges, PageLabels } from "./pageLabels";
import { dropUnreachableObjects } from "./reachability";

const ANNOTS = PDFName.of("Annots");
const NAMES = PDFName.of("Names");
const DESTS = PDFName.of("Dests");

/** Removes the pages at `indices` (0-based; at least one page must remain). */
export function removePages(document: PDFDocument, indices: Iterable<number>): void {
  const { context, catalog } = document;
  const removed = new Set(indices);
  const destinations = Destinations.of(document);
  const { pageRefs } = destinations;
  if (![...removed].every((index) => index >= 0 && index < pageRefs.length)) {
    throw new Error("Page index out of range.");
  }
  if (removed.size >= pageRefs.length) throw new Error("A document keeps at least one page.");
  const isKept = (page: number) => !removed.has(page);
  const leads = (target: Target) => target.kind !== "page" || isKept(target.page);

  // Everything is read before anything changes.
  const outline = readOutline(destinations, catalog);
  const labels = PageLabels.of(context, catalog);
  const annots = sortAnnotations(context, pageRefs, isKept);

  pruneNamedDestinations(context, catalog, destinations, leads);
  rewriteOutline(context, catalog, outline, destinations, isKept);
  for (const annot of annots.kept) {
    if (!leads(destinations.ofItem(annot).target)) clearDestination(context, annot);
  }

  // A page object the tree names more than once goes only when every place of it goes.
  const keptRefs = new Set(pageRefs.filter((_, index) => isKept(index)));
  const gone = new Set<PDFRef>(
    pageRefs.filter((ref, index) => !isKept(index) && !keptRefs.has(ref)),
  );
  pruneForm(context, catalog, annots.gone, gone);
  pruneOpenAction(context, catalog, destinations, leads);
  if (labels) {
    const ranges = new PageLabelRanges();
    pageRefs.forEach((_, index) => {
      if (isKept(index)) ranges.add(labels.labelOf(index));
    });
    catalog.set(PDFName.of("PageLabels"), ranges.write(context));
  }

  const tree = catalog.get(PDFName.of("Pages"));
  splitRepeatedNodes(context, tree, new Set(), new Set());
  prunePageTree(context, tree, removed, { position: 0, ancestors: new Set() });
  for (const entry of annots.gone) {
    if (entry instanceof PDFRef) gone.add(entry);
  }
  dropUnreachableObjects(context, gone);
}

interface SortedAnnotations {
  /** The annotations of kept pages, whose destinations may need clearing. */
  kept: PDFDict[];
  /** The entries (refs and dictionaries) listed only on removed pages. */
  gone: Set<PDFObject>;
}

function sortAnnotations(
  context: PDFContext,
  pageRefs: readonly PDFRef[],
  isKept: (page: number) => boolean,
): SortedAnnotations {
  const kept: PDFDict[] = [];
  const keptEntries = new Set<PDFObject>();
  const gone = new Set<PDFObject>();
  pageRefs.forEach((ref, index) => {
    const annots = arrayOf(context, context.lookup(ref, PDFDict).get(ANNOTS));
    for (let k = 0; annots && k < annots.size(); k++) {
      const entry = annots.get(k);
      const dict = dictOf(context, entry);
      for (const object of dict ? [entry, dict] : [entry]) {
        (isKept(index) ? keptEntries : gone).add(object);
      }
      if (dict && isKept(index)) kept.push(dict);
    }
  });
  // An annotation listed on a kept page stays, wherever else it is listed too.
  for (const object of keptEntries) gone.delete(object);
  return { kept, gone };
}

/** Keeps the outline items of kept pages (and their parents), relinked; an empty one goes. */
function rewriteOutline(
  context: PDFContext,
  catalog: PDFDict,
  outline: OutlineItem[],
  destinations: Destinations,
  isKept: (page: number) => boolean,
): void {
  const root = dictOf(context, catalog.get(PDFName.of("Outlines")));
  const kept = keepOutline(outline, isKept);
  if (root && kept.length > 0) {
    let rootRef = catalog.get(PDFName.of("Outlines"));
    if (!(rootRef instanceof PDFRef)) {
      rootRef = context.register(root);
      catalog.set(PDFName.of("Outlines"), rootRef);
    }
    const below = linkOutline(context, rootRef as PDFRef, kept, ({ item, goesTo }) => {
      if (goesTo === undefined) clearDestination(context, item.dict);
      else if (goesTo !== "own") {
        const dest = destinationArray(context, destinations.pageRefs[goesTo.page], goesTo.view);
        setDestination(context, item.dict, item.holder, dest);
      }
      return { ref: item.ref ?? context.register(item.dict), dict: item.dict };
    });
    root.set(PDFName.of("First"), below.first!);
    root.set(PDFName.of("Last"), below.last!);
    root.set(PDFName.of("Count"), context.obj(below.visible));
  } else if (root && outline.length > 0) {
    catalog.delete(PDFName.of("Outlines"));
  }
}

/** Drops the open action when it leads to a removed page. */
function pruneOpenAction(
  context: PDFContext,
  catalog: PDFDict,
  destinations: Destinations,
  leads: (target: Target) => boolean,
): void {
  const openAction = catalog.get(PDFName.of("OpenAction"));
  if (openAction === undefined) return;
  const opened = context.lookup(openAction);
  const target =
    opened instanceof PDFDict
      ? destinations.ofItem(context.obj({ A: opened })).target
      : destinations.resolve(openAction);
  if (!leads(target)) catalog.delete(PDFName.of("OpenAction"));
}

/** Drops the named destinations that lead to removed pages; others keep their values. */
function pruneNamedDestinations(
  context: PDFContext,
  catalog: PDFDict,
  destinations: Destinations,
  leads: (target: Target) => boolean,
): void {
  const dests = dictOf(context, catalog.get(DESTS));
  for (const [key, value] of dests?.entries() ?? []) {
    if (!leads(destinations.named(value))) dests!.delete(key);
  }
  const names = dictOf(context, catalog.get(NAMES));
  const entries = readNameTree(context, names?.get(DESTS));
  const remaining = entries.filter(([, value]) => leads(destinations.named(value)));
  if (remaining.length === entries.length) return;
  const unique = new Map(remaining.reverse());
  if (unique.size > 0) names!.set(DESTS, writeNameTree(context, [...unique]));
  else names!.delete(DESTS);
}

/** Drops the form fields whose widgets were all on removed pages, and those widgets. */
function pruneForm(
  context: PDFContext,
  catalog: PDFDict,
  goneAnnots: ReadonlySet<PDFObject>,
  gonePages: ReadonlySet<PDFRef>,
): void {
  const form = dictOf(context, catalog.get(PDFName.of("AcroForm")));
  if (!form) return;
  const seen = new Set<PDFDict>();
  const keptFields = new Set<PDFObject>();
  const keep = (entry: PDFObject, depth: number): boolean => {
    const field = dictOf(context, entry);
    if (!field || seen.has(field) || depth > 32) return false;
    seen.add(field);
    const page = field.get(PDFName.of("P"));
    if (
      goneAnnots.has(entry) ||
      goneAnnots.has(field) ||
      (page instanceof PDFRef && gonePages.has(page))
    ) {
      return false;
    }
    const kids = arrayOf(context, field.get(PDFName.of("Kids")));
    if (kids && kids.size() > 0) {
      filterArray(kids, (kid) => keep(kid, depth + 1));
      if (kids.size() === 0) return false;
    }
    keptFields.add(entry);
    keptFields.add(field);
    return true;
  };
  const fields = arrayOf(context, form.get(PDFName.of("Fields")));
  if (fields) filterArray(fields, (field) => keep(field, 0));
  const order = arrayOf(context, form.get(PDFName.of("CO")));
  if (order) filterArray(order, (field) => keptFields.has(field));
}

function filterArray(array: PDFArray, keep: (value: PDFObject) => boolean): void {
  for (let i = array.size() - 1; i >= 0; i--) {
    if (!keep(array.get(i))) array.remove(i);
  }
}

interface TreeWalk {
  /** The position, as readers number pages, of the next page met. */
  position: number;
  ancestors: Set<PDFDict>;
}

function isNode(context: PDFContext, dict: PDFDict): boolean {
  return context.lookup(dict.get(PDFName.of("Type"))) === PDFName.of("Pages");
}

/**
 * Gives each place where the tree names a node met before a copy of its own (with its own
 * kids), so that taking a page out of one place leaves the others as they were.
 */
function splitRepeatedNodes(
  context: PDFContext,
  nodeRef: PDFObject | undefined,
  ancestors: Set<PDFDict>,
  seen: Set<PDFDict>,
): void {
  const node = dictOf(context, nodeRef);
  if (!node || ancestors.has(node)) return;
  ancestors.add(node);
  seen.add(node);
  const kids = arrayOf(context, node.get(PDFName.of("Kids")));
  for (let i = 0; kids && i < kids.size(); i++) {
    const dict = dictOf(context, kids.get(i));
    if (!dict || !isNode(context, dict) || ancestors.has(dict)) continue;
    if (seen.has(dict)) {
      const copy = dict.clone(context);
      const copyKids = arrayOf(context, copy.get(PDFName.of("Kids")));
      if (copyKids) copy.set(PDFName.of("Kids"), copyKids.clone(context));
      copy.set(PDFName.Parent, nodeRef!);
      kids.set(i, context.register(copy));
    }
    splitRepeatedNodes(context, kids.get(i), ancestors, seen);
  }
  ancestors.delete(node);
}

/**
 * Takes the pages at the removed positions out of the page tree, drops emptied nodes and fixes
 * the counts. Positions are counted as readers count pages: a page that the tree names twice
 * counts at each place, so only the place removed goes. Repeated nodes are split first.
 */
function prunePageTree(
  context: PDFContext,
  nodeRef: PDFObject | undefined,
  removed: ReadonlySet<number>,
  walk: TreeWalk,
): number {
  const node = dictOf(context, nodeRef);
  if (!node || walk.ancestors.has(node)) return 0;
  walk.ancestors.add(node);
  const kids = arrayOf(context, node.get(PDFName.of("Kids")));
  const keptKids: PDFObject[] = [];
  let count = 0;
  for (let i = 0; i < (kids?.size() ?? 0); i++) {
    const kid = kids!.get(i);
    const dict = dictOf(context, kid);
    if (!dict) continue;
    if (isNode(context, dict)) {
      const below = prunePageTree(context, kid, removed, walk);
      if (below > 0) keptKids.push(kid);
      count += below;
    } else if (!(dict instanceof PDFPageLeaf) || !removed.has(walk.position++)) {
      // Readers number only pages; anything else the tree holds stays as it was.
      keptKids.push(kid);
      count += 1;
    }
  }
  if (kids) node.set(PDFName.of("Kids"), context.obj(keptKids));
  node.set(PDFName.of("Count"), context.obj(count));
  walk.ancestors.delete(node);
  return count;
}

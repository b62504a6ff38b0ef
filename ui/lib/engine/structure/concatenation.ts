// What travels with copied pages into a new document (Extract/Concat): links between the chosen
// pages, named destinations (renamed per source so that two files' names cannot collide), page
// labels, the form fields of the chosen pages, and an outline with one entry per source file
// holding that file's own outline.
//
// Per source, in this order:
//   const prepared = structure.prepareSource(source, indices);   // before its pages are copied
//   …copy the pages at `indices` into the output, in that order, holding back `prepared.held`…
//   structure.addSource(prepared, copiedPages, fileName);
// and once every source is in, `finish()` gives the catalog's entries. The copier must map a
// reference to a chosen page onto that page's (first) copy, so that links and annotations'
// /P land there; the objects added here are new ones in the output, written with the catalog.
//
// Preparing a source rewrites its chosen pages before they are copied: a link to a page that is
// not chosen loses its destination, a link to a named destination names it as renamed, and any
// other reference from the chosen pages to another page is cut. A copier follows every
// reference of a page, so such a reference would drag that page (its content, resources and
// annotations) into the output.

import {
  PDFArray,
  PDFDict,
  PDFHexString,
  PDFName,
  PDFNumber,
  PDFObjectCopier,
  PDFRef,
  PDFString,
  type PDFContext,
  type PDFDocument,
  type PDFObject,
} from "@cantoo/pdf-lib";
import {
  Destinations,
  clearDestination,
  destinationArray,
  setDestination,
  type PageView,
  type Target,
} from "./destinations";
import { ConcatenatedForm, type PreparedForm } from "./concatenatedForm";
import { arrayOf, dictOf } from "./lookups";
import { stringOfKey, writeNameTree } from "./nameTree";
import { keepOutline, linkOutline, readOutline, type KeptItem, type OutlineItem } from "./outline";
import { PageLabelRanges, PageLabels, plainLabel } from "./pageLabels";
import { cutReferences } from "./reachability";

/** The catalog entries of the output document; absent ones are left out. */
export interface CatalogEntries {
  Outlines?: PDFRef;
  Names?: PDFDict;
  PageLabels?: PDFDict;
  AcroForm?: PDFRef;
}

/** The output pages made of a source's chosen pages, and a copier of more of that source. */
export interface CopiedSource {
  /** The output page of each chosen index, in the order of the indices. */
  pageRefs: PDFRef[];
  /** The output object of a source object, copied the way the pages were. */
  copy<T extends PDFObject>(object: T): T;
}

/** A source as read before its pages are copied. */
export interface PreparedSource {
  readonly source: PDFDocument;
  readonly indices: number[];
  readonly destinations: Destinations;
  readonly outline: OutlineItem[];
  readonly named: Array<[string, Target]>;
  readonly labels?: PageLabels;
  /** Put before the source's destination names in the output. */
  readonly prefix: string;
  readonly number: number;
  readonly form: PreparedForm;
  /** Source objects the page copier must keep in the output document, not write at once. */
  readonly held: ReadonlySet<PDFRef>;
}

interface FileEntry {
  ref: PDFRef;
  title: string;
  firstPage: PDFRef;
  first?: PDFRef;
  last?: PDFRef;
  visible: number;
}

const ANNOTS = PDFName.of("Annots");

export class ConcatenatedStructure {
  private readonly files: FileEntry[] = [];
  private readonly names: Array<[string, PDFObject]> = [];
  private readonly labels = new PageLabelRanges();
  private anyLabels = false;
  private pageCount = 0;
  private sources = 0;
  private readonly form: ConcatenatedForm;

  constructor(private readonly context: PDFContext) {
    this.form = new ConcatenatedForm(context);
  }

  prepareSource(source: PDFDocument, indices: number[]): PreparedSource {
    const { context, catalog } = source;
    const number = ++this.sources;
    const prefix = `${number}/`;
    const destinations = Destinations.of(source);
    const outline = readOutline(destinations, catalog);
    const named: Array<[string, Target]> = [];
    for (const [key, value] of destinations.byString) named.push([key, destinations.named(value)]);
    for (const [key, value] of destinations.byName) {
      if (!destinations.byString.has(key)) named.push([key, destinations.named(value)]);
    }

    const chosen = new Set(indices);
    for (const index of chosen) {
      const page = source.getPage(index).node;
      page.delete(PDFName.of("B")); // article beads belong to threads, which are not carried
      const annots = arrayOf(context, page.get(ANNOTS));
      for (let k = 0; annots && k < annots.size(); k++) {
        const annot = dictOf(context, annots.get(k));
        if (!annot) continue;
        const { target, holder } = destinations.ofItem(annot);
        if (target.kind === "page" && chosen.has(target.page)) {
          if (target.name !== undefined) {
            setDestination(context, annot, holder, stringOfKey(prefix + target.name));
          }
        } else if (target.kind !== "none" && target.kind !== "action") {
          clearDestination(context, annot);
        }
      }
    }
    // Before the walk below: the field tree, pruned, no longer reaches other pages' widgets.
    const form = this.form.prepare(
      source,
      [...chosen].map((index) => source.getPage(index).node),
      number,
    );
    const kept = new Set([...chosen].map((index) => destinations.pageRefs[index]));
    const cut = new Set<PDFRef>();
    catalog.Pages().traverse((_, ref) => {
      if (!kept.has(ref)) cut.add(ref);
    });
    cutReferences(
      context,
      [...chosen].map((index) => source.getPage(index).node),
      cut,
    );
    return {
      source,
      indices,
      destinations,
      outline,
      named,
      labels: PageLabels.of(context, catalog),
      prefix,
      number,
      form,
      held: new Set(form.roots),
    };
  }

  /** `copied` holds the copies of the prepared source's pages, in the order of its indices. */
  addSource(prepared: PreparedSource, copied: CopiedSource, fileName: string): void {
    const { context } = this;
    const { prefix } = prepared;
    const outputPages = copied.pageRefs;
    this.form.add(prepared.form, prepared.number, (object) => copied.copy(object));
    const firstCopy = new Map<number, PDFRef>();
    prepared.indices.forEach((page, j) => {
      if (!firstCopy.has(page)) firstCopy.set(page, outputPages[j]);
    });
    const destinationTo = (target: Target): PDFArray | PDFHexString | undefined => {
      if (target.kind !== "page") return undefined;
      const copy = firstCopy.get(target.page);
      if (!copy) return undefined;
      if (target.name !== undefined) return stringOfKey(prefix + target.name);
      return destinationArray(context, copy, target.view);
    };

    for (const [key, target] of prepared.named) {
      const copy = target.kind === "page" ? firstCopy.get(target.page) : undefined;
      if (target.kind === "page" && copy) {
        this.names.push([prefix + key, destinationArray(context, copy, target.view)]);
      }
    }

    prepared.indices.forEach((page, j) => {
      if (prepared.labels) this.labels.add(prepared.labels.labelOf(page));
      else this.labels.add(plainLabel(this.pageCount + j));
    });
    this.anyLabels ||= prepared.labels !== undefined;
    this.pageCount += outputPages.length;

    if (outputPages.length === 0) return;
    const ref = context.nextRef();
    const kept = keepOutline(prepared.outline, (page) => firstCopy.has(page));
    const copier = PDFObjectCopier.for(prepared.source.context, context);
    const below = linkOutline(context, ref, kept, (item) => {
      const dict = this.copyItem(prepared, item, copier, destinationTo);
      const itemRef = context.nextRef();
      context.assign(itemRef, dict);
      return { ref: itemRef, dict };
    });
    this.files.push({ ref, title: fileName, firstPage: outputPages[0], ...below });
  }

  /** The catalog entries for what the sources added. */
  finish(): CatalogEntries {
    const { context } = this;
    const entries: CatalogEntries = {};
    if (this.files.length > 0) {
      const root = context.nextRef();
      this.files.forEach((file, index) => {
        const dict = context.obj({
          Title: PDFHexString.fromText(file.title),
          Parent: root,
          Dest: [file.firstPage, "Fit"],
        });
        if (index > 0) dict.set(PDFName.of("Prev"), this.files[index - 1].ref);
        if (index + 1 < this.files.length) dict.set(PDFName.of("Next"), this.files[index + 1].ref);
        if (file.first && file.last) {
          dict.set(PDFName.of("First"), file.first);
          dict.set(PDFName.of("Last"), file.last);
          dict.set(PDFName.of("Count"), context.obj(-file.visible));
        }
        context.assign(file.ref, dict);
      });
      context.assign(
        root,
        context.obj({
          Type: "Outlines",
          First: this.files[0].ref,
          Last: this.files[this.files.length - 1].ref,
          Count: this.files.length,
        }),
      );
      entries.Outlines = root;
    }
    if (this.names.length > 0) {
      entries.Names = context.obj({ Dests: writeNameTree(context, this.names) });
    }
    if (this.anyLabels) entries.PageLabels = this.labels.write(context);
    const form = this.form.finish();
    if (form) entries.AcroForm = form;
    return entries;
  }

  /** A new bookmark for a kept item of a source's outline. */
  private copyItem(
    prepared: PreparedSource,
    kept: KeptItem,
    copier: PDFObjectCopier,
    destinationTo: (target: Target) => PDFArray | PDFHexString | undefined,
  ): PDFDict {
    const { context } = this;
    const source = prepared.source.context;
    const { item, goesTo } = kept;
    const dict = context.obj({});
    const title = source.lookup(item.dict.get(PDFName.of("Title")));
    dict.set(
      PDFName.of("Title"),
      title instanceof PDFString || title instanceof PDFHexString ? title : PDFHexString.of(""),
    );
    const color = arrayOf(source, item.dict.get(PDFName.of("C")));
    if (color) {
      dict.set(
        PDFName.of("C"),
        context.obj(color.asArray().map((part) => source.lookup(part) as PDFNumber)),
      );
    }
    const flags = source.lookup(item.dict.get(PDFName.of("F")));
    if (flags instanceof PDFNumber) dict.set(PDFName.of("F"), flags);

    if (goesTo === "own" && item.target.kind === "action") {
      const action = item.dict.get(PDFName.of("A"))!;
      cutReferences(source, [action], new Set(prepared.destinations.pageRefs));
      dict.set(PDFName.of("A"), copier.copy(action));
    } else {
      const view: PageView | undefined = goesTo === "own" ? undefined : goesTo;
      const dest = view ? destinationTo({ kind: "page", ...view }) : destinationTo(item.target);
      if (dest) setDestination(context, dict, item.holder, dest);
    }
    return dict;
  }
}

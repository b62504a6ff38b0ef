// The form fields that travel with copied pages (Extract/Concat): each source's fields whose
// widgets sit on the chosen pages, with their values, appearances and hierarchy, merged into
// one /AcroForm. A field's kids on pages not chosen are left behind, and so is a field with no
// widget on a chosen page. Top fields of two sources that share a name would be one field in
// the output (filling one would fill the other), so each is renamed "<n>/name" after its source.
// JavaScript of fields is dropped: scripts name fields as the source did and run unchecked.
//
// Per source: `prepare` before its pages are copied (it prunes the source's field tree and
// says which top fields the copier must hold back), `add` once they are; `finish` at the end.
// The top fields are held in the output's context, written with the catalog, so that a name
// that a later source repeats can still be changed.

import {
  PDFArray,
  PDFBool,
  PDFDict,
  PDFHexString,
  PDFName,
  PDFRef,
  PDFString,
  type PDFContext,
  type PDFDocument,
  type PDFObject,
} from "@cantoo/pdf-lib";
import { arrayOf, dictOf } from "./lookups";

const ACRO_FORM = PDFName.of("AcroForm");
const ANNOTS = PDFName.of("Annots");
const PARENT = PDFName.of("Parent");
const KIDS = PDFName.of("Kids");
const FIELDS = PDFName.of("Fields");
const SUBTYPE = PDFName.of("Subtype");
const WIDGET = PDFName.of("Widget");
const T = PDFName.of("T");
const FT = PDFName.of("FT");
const DA = PDFName.of("DA");
const Q = PDFName.of("Q");
const DR = PDFName.of("DR");
const A = PDFName.of("A");
const AA = PDFName.of("AA");
const S = PDFName.of("S");
const NEXT = PDFName.of("Next");
const FONT_DESCRIPTOR = PDFName.of("FontDescriptor");
const JAVASCRIPT = PDFName.of("JavaScript");
const NEED_APPEARANCES = PDFName.of("NeedAppearances");

// Field trees are rarely more than a few levels deep; a deeper chain is a loop or damage.
const DEEPEST_FIELD = 32;

/** One source's form as read (and pruned) before its pages are copied. */
export interface PreparedForm {
  /** The source's top fields that come along, in the source's order. */
  roots: PDFRef[];
  /** Resources of the source's /DR to add to the output's, under their output names. */
  resources: Array<{ category: PDFName; name: string; value: PDFObject }>;
  needAppearances: boolean;
}

export class ConcatenatedForm {
  /** Top fields by source, as output references. */
  private readonly roots: Array<{ source: number; ref: PDFRef; name?: string }> = [];
  /** The output's /DR: per category, name → [what the resource is, output value]. */
  private readonly resources = new Map<PDFName, Map<string, { kind: string; value?: PDFObject }>>();
  private defaultAppearance?: PDFObject;
  private needAppearances = false;
  private anyForm = false;
  /** Resources `mergeResources` took in for the source being prepared. */
  private pendingResources: PreparedForm["resources"] = [];

  constructor(private readonly context: PDFContext) {}

  /**
   * Prunes the fields of `source` to those of the pages `chosen` (page dictionaries), drops
   * their scripts and gives them the form-wide defaults they relied on. `source` is changed.
   */
  prepare(source: PDFDocument, chosen: PDFDict[], sourceNumber: number): PreparedForm {
    const { context, catalog } = source;
    const none: PreparedForm = { roots: [], resources: [], needAppearances: false };
    const form = dictOf(context, catalog.get(ACRO_FORM));
    const widgets: Array<[PDFObject, PDFDict]> = [];
    for (const page of chosen) {
      const annots = arrayOf(context, page.get(ANNOTS));
      for (let k = 0; annots && k < annots.size(); k++) {
        const entry = annots.get(k);
        const annot = dictOf(context, entry);
        if (annot && context.lookup(annot.get(SUBTYPE)) === WIDGET) widgets.push([entry, annot]);
      }
    }
    if (!form) {
      // Without a form the widgets' field trees are no fields: only the widgets come along.
      for (const [, widget] of widgets) widget.delete(PARENT);
      return none;
    }

    // Walk up from each widget: the nodes on the way are kept, with only the kids that lead
    // to a chosen widget.
    const keptKids = new Map<PDFDict, Set<PDFObject>>();
    const kept = new Set<PDFDict>();
    const roots = new Map<PDFDict, PDFObject>();
    for (const [entry, widget] of widgets) {
      let child: PDFObject = entry;
      let node = widget;
      const chain = new Set<PDFDict>();
      for (;;) {
        kept.add(node);
        chain.add(node);
        const parentEntry = node.get(PARENT);
        const parent = dictOf(context, parentEntry);
        if (!parent || chain.size > DEEPEST_FIELD || chain.has(parent)) {
          if (parent) node.delete(PARENT);
          roots.set(node, child);
          break;
        }
        let kids = keptKids.get(parent);
        if (!kids) keptKids.set(parent, (kids = new Set()));
        const known = kids.has(child);
        kids.add(child);
        if (known) break;
        child = parentEntry!;
        node = parent;
      }
    }
    if (roots.size === 0) return none;
    for (const [parent, kids] of keptKids) {
      const array = arrayOf(context, parent.get(KIDS));
      if (!array) continue;
      for (let i = array.size() - 1; i >= 0; i--) {
        if (!kids.has(array.get(i))) array.remove(i);
      }
    }

    // Form-wide defaults move onto each top field, where they apply to its part of the tree.
    const defaults: Array<[PDFName, PDFObject | undefined]> = [
      [DA, context.lookup(form.get(DA))],
      [Q, context.lookup(form.get(Q))],
    ];
    const renamed = this.mergeResources(context, dictOf(context, form.get(DR)), sourceNumber);
    for (const node of kept) {
      dropScripts(context, node);
      const appearance = context.lookup(node.get(DA));
      if (renamed.size > 0 && isText(appearance)) {
        node.set(DA, PDFString.of(renameFonts(appearance.decodeText(), renamed)));
      }
    }
    for (const root of roots.keys()) {
      for (const [key, value] of defaults) {
        if (value && !root.has(key)) {
          root.set(
            key,
            key === DA && isText(value)
              ? PDFString.of(renameFonts(value.decodeText(), renamed))
              : value,
          );
        }
      }
    }
    this.defaultAppearance ??= defaults[0][1];

    // The source's order of top fields, then any it failed to list.
    const order: PDFRef[] = [];
    const listed = arrayOf(context, form.get(FIELDS));
    for (let i = 0; listed && i < listed.size(); i++) {
      const entry = listed.get(i);
      const root = dictOf(context, entry);
      if (entry instanceof PDFRef && root && roots.get(root) === entry) {
        order.push(entry);
        roots.delete(root);
      }
    }
    for (const [root, entry] of roots) {
      if (entry instanceof PDFRef && (root.has(T) || root.has(FT))) order.push(entry);
    }

    const resources = this.pendingResources;
    this.pendingResources = [];
    const needs = context.lookup(form.get(NEED_APPEARANCES));
    return { roots: order, resources, needAppearances: needs === PDFBool.True };
  }

  /** Takes in a prepared source; `copy` gives the output object of a source object. */
  add(prepared: PreparedForm, source: number, copy: (object: PDFObject) => PDFObject): void {
    if (prepared.roots.length === 0) return;
    this.anyForm = true;
    for (const root of prepared.roots) {
      const ref = copy(root) as PDFRef;
      const dict = this.context.lookup(ref);
      const title = dict instanceof PDFDict ? this.context.lookup(dict.get(T)) : undefined;
      this.roots.push({ source, ref, name: isText(title) ? title.decodeText() : undefined });
    }
    for (const { category, name, value } of prepared.resources) {
      this.resources.get(category)!.get(name)!.value = copy(value);
    }
    this.needAppearances ||= prepared.needAppearances;
  }

  /** The output's /AcroForm, when fields of a source came along. */
  finish(): PDFRef | undefined {
    if (!this.anyForm) return undefined;
    const { context } = this;
    const sourcesOf = new Map<string, Set<number>>();
    for (const { source, name } of this.roots) {
      if (name === undefined) continue;
      let sources = sourcesOf.get(name);
      if (!sources) sourcesOf.set(name, (sources = new Set()));
      sources.add(source);
    }
    for (const { source, ref, name } of this.roots) {
      if (name === undefined || sourcesOf.get(name)!.size < 2) continue;
      context.lookup(ref, PDFDict).set(T, PDFHexString.fromText(`${source}/${name}`));
    }
    const form = context.obj({ Fields: this.roots.map(({ ref }) => ref) });
    const resources = context.obj({});
    for (const [category, entries] of this.resources) {
      const dict = context.obj({});
      for (const [name, { value }] of entries) if (value) dict.set(PDFName.of(name), value);
      if (dict.keys().length > 0) resources.set(category, dict);
    }
    if (resources.keys().length > 0) form.set(DR, resources);
    if (this.defaultAppearance) form.set(DA, this.defaultAppearance);
    if (this.needAppearances) form.set(NEED_APPEARANCES, PDFBool.True);
    return context.register(form);
  }

  /**
   * Takes the source's /DR into the output's. A name the output already gives another
   * resource is renamed for this source; the map says from what to what.
   */
  private mergeResources(
    context: PDFContext,
    resources: PDFDict | undefined,
    sourceNumber: number,
  ): Map<string, string> {
    const renamed = new Map<string, string>();
    for (const [category, value] of resources?.entries() ?? []) {
      const entries = dictOf(context, value);
      if (!entries) continue;
      let output = this.resources.get(category);
      if (!output) this.resources.set(category, (output = new Map()));
      for (const [key, resource] of entries.entries()) {
        const name = key.decodeText();
        const kind = kindOf(context, resource, sourceNumber);
        const present = output.get(name);
        if (present?.kind === kind) continue;
        let outputName = name;
        if (present) {
          for (let n = sourceNumber; output.has(outputName); n++) outputName = `${name}_${n}`;
          renamed.set(name, outputName);
        }
        output.set(outputName, { kind });
        this.pendingResources.push({ category, name: outputName, value: resource });
      }
    }
    return renamed;
  }
}

/**
 * What a resource is, for telling whether two sources' resources of one name are the same:
 * a standard font (no font program) by its name and encoding; anything else is its own.
 */
function kindOf(context: PDFContext, resource: PDFObject, sourceNumber: number): string {
  const font = dictOf(context, resource);
  if (font && !font.has(FONT_DESCRIPTOR) && !font.has(PDFName.of("DescendantFonts"))) {
    const parts = ["Subtype", "BaseFont", "Encoding"].map((key) => {
      const value = context.lookup(font.get(PDFName.of(key)));
      return value instanceof PDFName ? value.decodeText() : value ? "?" : "";
    });
    if (!parts.includes("?") && parts[1] !== "") return parts.join("/");
  }
  return `source ${sourceNumber}: ${String(resource)}`;
}

function isText(value: PDFObject | undefined): value is PDFString | PDFHexString {
  return value instanceof PDFString || value instanceof PDFHexString;
}

/** A default appearance string with its font names changed as `renamed` says. */
function renameFonts(appearance: string, renamed: ReadonlyMap<string, string>): string {
  return appearance.replace(/\/([^\s/[\]()<>{}%]+)/g, (token, name: string) => {
    const to = renamed.get(name);
    return to === undefined ? token : `/${to}`;
  });
}

/** Removes a field's or widget's JavaScript actions; other actions stay. */
function dropScripts(context: PDFContext, node: PDFDict): void {
  if (runsScript(context, node.get(A), 0)) node.delete(A);
  const triggers = dictOf(context, node.get(AA));
  if (!triggers) return;
  for (const [key, action] of triggers.entries()) {
    if (runsScript(context, action, 0)) triggers.delete(key);
  }
  if (triggers.keys().length === 0) node.delete(AA);
}

/** True when an action, or one it leads on to, is JavaScript. */
function runsScript(context: PDFContext, value: PDFObject | undefined, depth: number): boolean {
  if (value === undefined || depth > DEEPEST_FIELD) return false;
  const action = context.lookup(value);
  if (action instanceof PDFArray) {
    return action.asArray().some((next) => runsScript(context, next, depth + 1));
  }
  if (!(action instanceof PDFDict)) return false;
  if (context.lookup(action.get(S)) === JAVASCRIPT) return true;
  return runsScript(context, action.get(NEXT), depth + 1);
}

// Shared by the tests: PDFs with an outline, named destinations, links, page labels, a form and
// document information, and filled forms, built with pdf-lib in the shapes other producers
// write, and passed through qpdf or pdfunite when a test wants those tools' own output.

import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import {
  PDFArray,
  PDFDict,
  PDFDocument,
  PDFHexString,
  PDFName,
  PDFString,
  type PDFContext,
  type PDFObject,
  type PDFRef,
} from "@cantoo/pdf-lib";

const run = promisify(execFile);

/**
 * How destinations are written. "tex": a /Names /Dests tree with kids and limits, links and
 * bookmarks through GoTo actions naming strings. "office": the catalog's /Dests dictionary,
 * /Dest arrays and /Dest names.
 */
export type DestinationStyle = "tex" | "office";

/**
 * A 4-page PDF whose page n is `tag * 100 + n` points wide and whose content says
 * "content of page <width>", holding:
 * - information: Title "Manual <tag>", Author "Author <tag>"; XMP metadata; viewer preferences
 * - outline: "Intro" → p1 [ "Scope" → p1, "Terms" → named "terms" (p2) ],
 *            "Body" → p3 (open) [ "Detail" → named "detail" (p4) ], "Site" → a web address
 * - named destinations "terms" → p2, "detail" → p4, "cover" → p1
 * - links: p1 → p3, p2 → named "detail", p3 → p1, p4 → named "cover"
 * - page labels "i", "ii", then "1", "2"; the document opens at p1
 * - a text field "name" with widgets on p1 and p3, and a text field "note" on p2 alone
 */
export async function makeStructuredPdf(
  tag = 1,
  style: DestinationStyle = "tex",
): Promise<Uint8Array> {
  const document = await PDFDocument.create({ updateMetadata: false });
  const { context, catalog } = document;
  const pages = [1, 2, 3, 4].map((n) => document.addPage([tag * 100 + n, 400]));
  const refs = pages.map((page) => page.ref);
  // Each page draws with its own content stream, so tests can tell which pages' content a file holds.
  pages.forEach((page, index) => {
    const content = context.stream(`% content of page ${tag * 100 + index + 1}\n0 0 10 10 re f\n`);
    page.node.set(PDFName.of("Contents"), context.register(content));
  });
  document.setTitle(`Manual ${tag}`);
  document.setAuthor(`Author ${tag}`);
  catalog.set(
    PDFName.of("Metadata"),
    context.register(
      context.stream(
        `<x:xmpmeta xmlns:x="adobe:ns:meta/"><dc:title>Manual ${tag}</dc:title></x:xmpmeta>`,
        {
          Type: "Metadata",
          Subtype: "XML",
        },
      ),
    ),
  );
  catalog.set(PDFName.of("ViewerPreferences"), context.obj({ DisplayDocTitle: true }));
  catalog.set(PDFName.of("PageMode"), PDFName.of("UseOutlines"));

  const explicit = (page: number) => context.obj([refs[page - 1], "XYZ", 0, 400, null]);
  const named: Record<string, number> = { terms: 2, detail: 4, cover: 1 };
  if (style === "tex") {
    // Two leaves under a root with kids, as TeX writes larger trees.
    const leaf = (keys: string[]) =>
      context.register(
        context.obj({
          Names: keys.flatMap((key) => [PDFString.of(key), explicit(named[key])]),
          Limits: [PDFString.of(keys[0]), PDFString.of(keys[keys.length - 1])],
        }),
      );
    const tree = context.obj({ Kids: [leaf(["cover", "detail"]), leaf(["terms"])] });
    catalog.set(PDFName.of("Names"), context.obj({ Dests: context.register(tree) }));
  } else {
    const dests = context.obj({});
    for (const [key, page] of Object.entries(named))
      dests.set(PDFName.of(key), context.register(explicit(page)));
    catalog.set(PDFName.of("Dests"), context.register(dests));
  }
  const toName = (key: string): { [key: string]: PDFObject } =>
    style === "tex"
      ? { A: context.obj({ S: "GoTo", D: PDFString.of(key) }) }
      : { Dest: PDFName.of(key) };
  const toPage = (page: number): { [key: string]: PDFObject } =>
    style === "tex"
      ? { A: context.obj({ S: "GoTo", D: explicit(page) }) }
      : { Dest: explicit(page) };

  const root = context.nextRef();
  const top = writeItems(context, root, [
    {
      title: "Intro",
      to: toPage(1),
      kids: [
        { title: "Scope", to: toPage(1) },
        { title: "Terms", to: toName("terms") },
      ],
    },
    { title: "Body", to: toPage(3), open: true, kids: [{ title: "Detail", to: toName("detail") }] },
    {
      title: "Site",
      to: { A: context.obj({ S: "URI", URI: PDFString.of("https://example.org/") }) },
    },
  ]);
  context.assign(
    root,
    context.obj({ Type: "Outlines", First: top.First, Last: top.Last, Count: top.visible }),
  );
  catalog.set(PDFName.of("Outlines"), root);

  const links: Array<[number, { [key: string]: PDFObject }]> = [
    [1, toPage(3)],
    [2, toName("detail")],
    [3, toPage(1)],
    [4, toName("cover")],
  ];
  for (const [page, to] of links) {
    addAnnotation(context, refs[page - 1], {
      Subtype: "Link",
      Rect: [10, 10, 60, 30],
      Border: [0, 0, 0],
      ...to,
    });
  }

  catalog.set(PDFName.of("OpenAction"), context.obj([refs[0], "Fit"]));
  catalog.set(
    PDFName.of("PageLabels"),
    context.obj({ Nums: [0, context.obj({ S: "r" }), 2, context.obj({ S: "D" })] }),
  );

  const field = context.register(context.obj({ FT: "Tx", T: PDFString.of("name"), Kids: [] }));
  const fieldDict = context.lookup(field, PDFDict);
  for (const page of [1, 3]) {
    const widget = addAnnotation(context, refs[page - 1], {
      Subtype: "Widget",
      Rect: [10, 100, 90, 120],
      Parent: field,
    });
    fieldDict.lookup(PDFName.of("Kids"), PDFArray).push(widget);
  }
  const note = addAnnotation(context, refs[1], {
    Subtype: "Widget",
    FT: "Tx",
    T: PDFString.of("note"),
    Rect: [10, 150, 90, 170],
  });
  catalog.set(PDFName.of("AcroForm"), context.obj({ Fields: [field, note] }));

  return document.save({ useObjectStreams: false });
}

function addAnnotation(
  context: PDFContext,
  page: PDFRef,
  entries: { [key: string]: unknown },
): PDFRef {
  const annot = context.register(context.obj({ Type: "Annot", P: page, ...entries } as never));
  const pageDict = context.lookup(page, PDFDict);
  if (!pageDict.has(PDFName.of("Annots"))) pageDict.set(PDFName.of("Annots"), context.obj([]));
  pageDict.lookup(PDFName.of("Annots"), PDFArray).push(annot);
  return annot;
}

interface OutlineItemShape {
  title: string;
  to: { [key: string]: PDFObject };
  open?: boolean;
  kids?: OutlineItemShape[];
}

/** Writes `items` as the items under `parent`, and gives the entries the parent needs. */
function writeItems(
  context: PDFContext,
  parent: PDFRef,
  items: OutlineItemShape[],
): { First: PDFRef; Last: PDFRef; visible: number } {
  const refs = items.map(() => context.nextRef());
  let visible = 0;
  items.forEach((item, index) => {
    const dict = context.obj({
      Title: PDFHexString.fromText(item.title),
      Parent: parent,
      ...item.to,
    });
    if (index > 0) dict.set(PDFName.of("Prev"), refs[index - 1]);
    if (index + 1 < refs.length) dict.set(PDFName.of("Next"), refs[index + 1]);
    if (item.kids) {
      const below = writeItems(context, refs[index], item.kids);
      dict.set(PDFName.of("First"), below.First);
      dict.set(PDFName.of("Last"), below.Last);
      dict.set(PDFName.of("Count"), context.obj(item.open ? below.visible : -below.visible));
      if (item.open) visible += below.visible;
    }
    context.assign(refs[index], dict);
    visible += 1;
  });
  return { First: refs[0], Last: refs[refs.length - 1], visible };
}

/** The file as another tool writes it: qpdf with object streams, or pdfunite (poppler). */
export type Producer = "pdf-lib" | "qpdf" | "pdfunite";

export async function rewrittenBy(
  producer: Producer,
  ...inputs: Uint8Array[]
): Promise<Uint8Array> {
  if (producer === "pdf-lib") return inputs[0];
  return inTempFolder(async (folder) => {
    const names = await Promise.all(
      inputs.map(async (bytes, index) => {
        const name = join(folder, `in${index}.pdf`);
        await writeFile(name, bytes);
        return name;
      }),
    );
    const output = join(folder, "out.pdf");
    if (producer === "qpdf") await run("qpdf", ["--object-streams=generate", ...names, output]);
    else await run("pdfunite", [...names, output]);
    return new Uint8Array(await readFile(output));
  });
}

async function inTempFolder<T>(job: (folder: string) => Promise<T>): Promise<T> {
  const folder = await mkdtemp(join(tmpdir(), "palvix-structure-"));
  try {
    return await job(folder);
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

/** Which pages' content (see makeStructuredPdf) the file holds, read after qpdf uncompressed it. */
export async function contentTags(bytes: Uint8Array): Promise<number[]> {
  return inTempFolder(async (folder) => {
    const input = join(folder, "in.pdf");
    const output = join(folder, "out.pdf");
    await writeFile(input, bytes);
    await run("qpdf", ["--qdf", "--object-streams=disable", input, output]);
    const text = (await readFile(output)).toString("latin1");
    return [...text.matchAll(/content of page (\d+)/g)]
      .map((match) => Number(match[1]))
      .sort((a, b) => a - b);
  });
}

/** A document as qpdf reads it back, in terms a test can compare. */
export interface Readback {
  /** Page widths, i.e. `tag * 100 + n` of the source pages. */
  pages: number[];
  title?: string;
  author?: string;
  hasMetadata: boolean;
  hasViewerPreferences: boolean;
  /** The 1-based page the document opens at, when it says. */
  opensAt?: number;
  /** Bookmarks as [title, 1-based page or null, children]; children left out when none. */
  outline: OutlineEntry[];
  /** Each page's label text; empty when the document has no labels. */
  labels: string[];
  /** Named destination → 1-based page (null: nowhere in this document). */
  names: Record<string, number | null>;
  /** Per page, where its links go: a 1-based page, or null for a link without destination. */
  links: Array<Array<number | null>>;
  /** Form field name → the 1-based pages of its widgets. */
  fields: Record<string, number[]>;
  /** Each annotation is listed on one page only, and its /P (when it has one) names that page. */
  annotationsOwned: boolean;
}

export type OutlineEntry = [string, number | null] | [string, number | null, OutlineEntry[]];

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
type JsonDict = { [key: string]: Json };

/** Reads `bytes` with qpdf, which must also find the file sound (no errors, no warnings). */
export async function readBack(bytes: Uint8Array): Promise<Readback> {
  return inTempFolder(async (folder) => {
    const file = join(folder, "read.pdf");
    await writeFile(file, bytes);
    await run("qpdf", ["--check", file]);
    const { stdout } = await run(
      "qpdf",
      ["--json", "--json-key=qpdf", "--json-key=pages", "--json-key=outlines", file],
      { maxBuffer: 256 * 1024 * 1024 },
    );
    return summarize(JSON.parse(stdout));
  });
}

function summarize(json: JsonDict): Readback {
  const objects = (json.qpdf as Json[])[1] as JsonDict;
  const lookup = (value: Json | undefined): Json | undefined => {
    if (typeof value === "string" && /^\d+ \d+ R$/.test(value)) {
      const entry = objects[`obj:${value}`] as JsonDict | undefined;
      if (!entry) return undefined;
      return "value" in entry ? entry.value : ((entry.stream as JsonDict).dict as Json);
    }
    return value;
  };
  const dict = (value: Json | undefined) => (lookup(value) ?? {}) as JsonDict;
  const text = (value: Json | undefined) => {
    const string = lookup(value);
    if (typeof string !== "string") return undefined;
    if (string.startsWith("u:")) return string.slice(2);
    if (string.startsWith("b:")) return Buffer.from(string.slice(2), "hex").toString("latin1");
    return string.slice(1); // a name
  };

  const pages = json.pages as JsonDict[];
  const pagePosition = new Map(pages.map((page, index) => [page.object as string, index + 1]));
  const trailer = (objects.trailer as JsonDict).value as JsonDict;
  const catalog = dict(trailer["/Root"]);
  const info = dict(trailer["/Info"]);

  const names: Record<string, number | null> = {};
  const destinationPage = (dest: Json | undefined): number | null => {
    const value = lookup(dest);
    const array = Array.isArray(value) ? value : (dict(value)["/D"] as Json[] | undefined);
    return (Array.isArray(array) && pagePosition.get(array[0] as string)) || null;
  };
  for (const [key, value] of Object.entries(dict(catalog["/Dests"]))) {
    names[key.slice(1)] = destinationPage(value);
  }
  const visitTree = (node: JsonDict) => {
    const entries = (lookup(node["/Names"]) ?? []) as Json[];
    for (let i = 0; i + 1 < entries.length; i += 2)
      names[text(entries[i])!] = destinationPage(entries[i + 1]);
    for (const kid of (lookup(node["/Kids"]) ?? []) as Json[]) visitTree(dict(kid));
  };
  visitTree(dict(dict(catalog["/Names"])["/Dests"]));

  const linkTarget = (annot: JsonDict): number | null => {
    const action = dict(annot["/A"]);
    const dest = annot["/Dest"] ?? (action["/S"] === "/GoTo" ? action["/D"] : undefined);
    const value = lookup(dest);
    if (value === undefined) return null;
    if (Array.isArray(value)) return destinationPage(value);
    return names[text(value)!] ?? null;
  };
  const links = pages.map((page) =>
    ((lookup(dict(page.object)["/Annots"]) ?? []) as Json[])
      .map(dict)
      .filter((annot) => annot["/Subtype"] === "/Link")
      .map(linkTarget),
  );

  const widgetPages = new Map<string, number>();
  let annotationsOwned = true;
  pages.forEach((page, index) => {
    for (const annot of (lookup(dict(page.object)["/Annots"]) ?? []) as Json[]) {
      const owner = dict(annot)["/P"];
      if (widgetPages.has(annot as string) || (owner !== undefined && owner !== page.object)) {
        annotationsOwned = false;
      }
      widgetPages.set(annot as string, index + 1);
    }
  });
  const fields: Record<string, number[]> = {};
  const visitField = (ref: Json, prefix: string) => {
    const field = dict(ref);
    const name =
      field["/T"] === undefined ? prefix : [prefix, text(field["/T"])].filter(Boolean).join(".");
    const kids = (lookup(field["/Kids"]) ?? []) as Json[];
    if (kids.length === 0) {
      (fields[name] ??= []).push(widgetPages.get(ref as string) ?? 0);
    }
    for (const kid of kids) visitField(kid, name);
  };
  for (const field of (lookup(dict(catalog["/AcroForm"])["/Fields"]) ?? []) as Json[])
    visitField(field, "");

  const outline = (items: JsonDict[]): OutlineEntry[] =>
    items.map((item) => {
      const entry: OutlineEntry = [
        item.title as string,
        (item.destpageposfrom1 as number | null) ?? null,
      ];
      const kids = item.kids as JsonDict[];
      return kids.length > 0 ? [entry[0], entry[1], outline(kids)] : entry;
    });

  return {
    pages: pages.map((page) => {
      let node = dict(page.object);
      while (node["/MediaBox"] === undefined && node["/Parent"] !== undefined)
        node = dict(node["/Parent"]);
      return (lookup(node["/MediaBox"]) as number[])[2];
    }),
    title: text(info["/Title"]),
    author: text(info["/Author"]),
    hasMetadata: catalog["/Metadata"] !== undefined,
    hasViewerPreferences: catalog["/ViewerPreferences"] !== undefined,
    opensAt: destinationPage(catalog["/OpenAction"]) ?? undefined,
    outline: outline(json.outlines as JsonDict[]),
    labels: pages.every((page) => page.label === null)
      ? []
      : pages.map((page) => labelText(page.label as JsonDict)),
    names,
    links,
    fields,
    annotationsOwned,
  };
}

function labelText(label: JsonDict | null): string {
  if (!label) return "";
  const value = (label["/St"] as number | undefined) ?? 1;
  const prefix = typeof label["/P"] === "string" ? (label["/P"] as string).slice(2) : "";
  const roman = (n: number) => {
    const parts: Array<[number, string]> = [
      [1000, "m"],
      [900, "cm"],
      [500, "d"],
      [400, "cd"],
      [100, "c"],
      [90, "xc"],
      [50, "l"],
      [40, "xl"],
      [10, "x"],
      [9, "ix"],
      [5, "v"],
      [4, "iv"],
      [1, "i"],
    ];
    let out = "";
    for (const [size, digits] of parts) for (; n >= size; n -= size) out += digits;
    return out;
  };
  const letters = (n: number) =>
    String.fromCharCode(97 + ((n - 1) % 26)).repeat(Math.floor((n - 1) / 26) + 1);
  switch (label["/S"]) {
    case "/D":
      return prefix + value;
    case "/r":
      return prefix + roman(value);
    case "/R":
      return prefix + roman(value).toUpperCase();
    case "/a":
      return prefix + letters(value);
    case "/A":
      return prefix + letters(value).toUpperCase();
    default:
      return prefix;
  }
}

export interface FormValues {
  name: string;
  agree: boolean;
  colour: string;
  city: string;
}

/**
 * A filled 2-page form: on page 1 a text field "name" (with a keystroke script), a checkbox
 * "agree" and a dropdown "colour"; on page 2 "address.city" (a field below a parent) and a
 * second widget of "name". The form's /DR names `font` /Helv and its /DA uses it.
 */
export async function makeFilledForm(values: FormValues, font = "Helvetica"): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  const pages = [document.addPage([300, 400]), document.addPage([300, 400])];
  const form = document.getForm();
  const name = form.createTextField("name");
  name.setText(values.name);
  name.addToPage(pages[0], { x: 10, y: 300, width: 200, height: 20 });
  name.addToPage(pages[1], { x: 10, y: 200, width: 200, height: 20 });
  const agree = form.createCheckBox("agree");
  agree.addToPage(pages[0], { x: 10, y: 250, width: 20, height: 20 });
  if (values.agree) agree.check();
  const colour = form.createDropdown("colour");
  colour.setOptions(["red", "green", "blue"]);
  colour.select(values.colour);
  colour.addToPage(pages[0], { x: 10, y: 200, width: 100, height: 20 });
  const city = form.createTextField("address.city");
  city.setText(values.city);
  city.addToPage(pages[1], { x: 10, y: 300, width: 200, height: 20 });

  const { context } = document;
  const script = context.obj({ S: "JavaScript", JS: PDFString.of("app.alert(1)") });
  name.acroField.dict.set(PDFName.of("AA"), context.obj({ K: script }));
  name.acroField.getWidgets()[0].dict.set(PDFName.of("A"), script);
  // The fields take their default appearance from the form's (their appearance streams are
  // made first, with pdf-lib's own).
  form.updateFieldAppearances();
  for (const field of form.getFields()) {
    field.acroField.dict.delete(PDFName.of("DA"));
    for (const widget of field.acroField.getWidgets()) widget.dict.delete(PDFName.of("DA"));
  }
  const acroForm = form.acroForm.dict;
  acroForm.set(
    PDFName.of("DR"),
    context.obj({
      Font: { Helv: context.obj({ Type: "Font", Subtype: "Type1", BaseFont: font }) },
    }),
  );
  acroForm.set(PDFName.of("DA"), PDFString.of("/Helv 0 Tf 0 g"));
  acroForm.set(PDFName.of("NeedAppearances"), context.obj(true));
  return document.save({ updateFieldAppearances: false });
}

export interface FieldReadback {
  value: string | null;
  /** The 1-based pages of its widgets. */
  pages: number[];
  /** Each widget's appearance state (checkboxes) and whether it has an appearance stream. */
  appearances: Array<[string, boolean]>;
  da?: string;
}

/**
 * The fields of `bytes` by full name as qpdf reads them (after `qpdf --check` passed), the
 * form's /DR fonts (name → base font), and whether any JavaScript is left in the file.
 */
export async function readForm(bytes: Uint8Array): Promise<{
  fields: Record<string, FieldReadback>;
  fonts: Record<string, string>;
  needAppearances: boolean;
  scripts: boolean;
}> {
  return inTempFolder(async (folder) => {
    const file = join(folder, "read.pdf");
    await writeFile(file, bytes);
    await run("qpdf", ["--check", file]);
    const { stdout } = await run("qpdf", [
      "--json",
      "--json-key=acroform",
      "--json-key=qpdf",
      file,
    ]);
    const json = JSON.parse(stdout);
    const objects = json.qpdf[1];
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    const value = (ref: any): any => {
      if (typeof ref !== "string") return ref;
      const entry = objects[`obj:${ref}`];
      return entry.value ?? entry.stream.dict;
    };
    const text = (string: string | null | undefined) =>
      string == null ? null : string.replace(/^(u:|\/)/, "");
    const fields: Record<string, FieldReadback> = {};
    for (const field of json.acroform.fields) {
      const entry = (fields[field.fullname] ??= {
        value: text(field.value),
        pages: [],
        appearances: [],
      });
      entry.pages.push(field.pageposfrom1);
      const widget = value(field.annotation.object);
      entry.appearances.push([field.annotation.appearancestate, widget["/AP"] !== undefined]);
      let node = value(field.object);
      while (node["/DA"] === undefined && node["/Parent"] !== undefined) {
        node = value(node["/Parent"]);
      }
      if (node["/DA"] !== undefined) entry.da = text(node["/DA"])!;
    }
    const catalog = value(objects.trailer.value["/Root"]);
    const acroForm = catalog["/AcroForm"] ? value(catalog["/AcroForm"]) : {};
    const fontDict = acroForm["/DR"]?.["/Font"] ?? {};
    const fonts: Record<string, string> = {};
    for (const [key, ref] of Object.entries(fontDict)) {
      fonts[key.slice(1)] = value(ref)["/BaseFont"].slice(1);
    }
    await run("qpdf", ["--qdf", "--object-streams=disable", file, join(folder, "qdf.pdf")]);
    const plain = (await readFile(join(folder, "qdf.pdf"))).toString("latin1");
    return {
      fields,
      fonts,
      needAppearances: acroForm["/NeedAppearances"] === true,
      scripts: plain.includes("/JavaScript"),
    };
  });
}

import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { PDFDocument, PDFName, PDFString } from "pdf-lib";
import { describe, expect, it } from "vitest";
import { PdfBuilder } from "../testFixtures";
import { rewrittenBy } from "./testDocuments";

const run = promisify(execFile);

interface FormValues {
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
async function makeFilledForm(values: FormValues, font = "Helvetica"): Promise<Uint8Array> {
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

interface FieldReadback {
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
async function readForm(bytes: Uint8Array): Promise<{
  fields: Record<string, FieldReadback>;
  fonts: Record<string, string>;
  needAppearances: boolean;
  scripts: boolean;
}> {
  const folder = await mkdtemp(join(tmpdir(), "palvix-form-"));
  try {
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
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

async function concatenate(...parts: Array<[Uint8Array, number[]]>): Promise<Uint8Array> {
  const builder = await PdfBuilder.create();
  for (const [index, [bytes, indices]] of parts.entries()) {
    await builder.append(bytes, indices, `form${index + 1}.pdf`);
  }
  return builder.save();
}

const first: FormValues = { name: "abc", agree: true, colour: "green", city: "Oslo" };
const second: FormValues = { name: "xyz", agree: false, colour: "blue", city: "Bergen" };

describe("Extract/Concat of forms", () => {
  it.each(["pdf-lib", "qpdf"] as const)(
    "keeps every value and appearance of two filled forms, their shared names renamed per file (written by %s)",
    async (producer) => {
      const a = await rewrittenBy(producer, await makeFilledForm(first));
      const b = await rewrittenBy(producer, await makeFilledForm(second, "Times-Roman"));
      const output = await concatenate([a, [0, 1]], [b, [1, 0]]);
      const form = await readForm(output);

      const filled = (values: FormValues, pages: number[], da: string) => ({
        name: { value: values.name, pages, da },
        // An unticked checkbox of pdf-lib's has no value, only its "Off" appearance.
        agree: { value: values.agree ? "Yes" : null, pages: [pages[0]], da },
        colour: { value: values.colour, pages: [pages[0]], da },
        city: { value: values.city, pages: [pages[1]], da },
      });
      const expected = {
        ...rename(filled(first, [1, 2], "/Helv 0 Tf 0 g"), "1/"),
        // b's /Helv is another font than a's: it is renamed in b's default appearance.
        ...rename(filled(second, [4, 3], "/Helv_2 0 Tf 0 g"), "2/"),
      };
      expect(Object.keys(form.fields).sort()).toEqual(Object.keys(expected).sort());
      for (const [name, { value, pages, da }] of Object.entries(expected)) {
        expect(form.fields[name], name).toMatchObject({ value, da });
        expect(form.fields[name].pages.sort(), name).toEqual(pages.sort());
        // Every widget keeps its appearance stream; the checkbox shows its state.
        for (const [state, hasStream] of form.fields[name].appearances) {
          expect(hasStream, name).toBe(true);
          if (name.endsWith("agree")) expect(state).toBe(value === "Yes" ? "/Yes" : "/Off");
        }
      }
      expect(form.fonts).toEqual({ Helv: "Helvetica", Helv_2: "Times-Roman" });
      expect(form.needAppearances).toBe(true);
      expect(form.scripts).toBe(false);

      // pdf-lib reads the same values back.
      const reread = (await PDFDocument.load(output)).getForm();
      expect(reread.getTextField("1/name").getText()).toBe("abc");
      expect(reread.getTextField("2/name").getText()).toBe("xyz");
      expect(reread.getCheckBox("1/agree").isChecked()).toBe(true);
      expect(reread.getCheckBox("2/agree").isChecked()).toBe(false);
      expect(reread.getDropdown("2/colour").getSelected()).toEqual(["blue"]);
    },
  );

  it("leaves the fields of pages not chosen behind, and keeps names no other file shares", async () => {
    const a = await makeFilledForm(first);
    const output = await concatenate([a, [1]], [await plainPdf(), [0]]);
    const form = await readForm(output);
    // "name" loses its widget on page 1; "agree" and "colour" lived there alone.
    expect(Object.keys(form.fields).sort()).toEqual(["address.city", "name"]);
    expect(form.fields.name).toMatchObject({ value: "abc", pages: [1] });
    expect(form.fields["address.city"]).toMatchObject({ value: "Oslo", pages: [1] });
    // The same fonts of two files are one resource.
    const twice = await readForm(await concatenate([a, [0]], [await makeFilledForm(second), [0]]));
    expect(twice.fonts).toEqual({ Helv: "Helvetica" });
    expect(twice.fields["2/name"].da).toBe("/Helv 0 Tf 0 g");
  });

  it("writes no form when no source has one", async () => {
    const output = await PDFDocument.load(await concatenate([await plainPdf(), [0]]));
    expect(output.catalog.get(PDFName.of("AcroForm"))).toBeUndefined();
  });
});

function rename<T>(fields: Record<string, T>, prefix: string): Record<string, T> {
  const out: Record<string, T> = {};
  for (const [name, value] of Object.entries(fields)) {
    out[prefix + (name === "city" ? "address.city" : name)] = value;
  }
  return out;
}

async function plainPdf(): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  document.addPage([300, 400]);
  return document.save();
}

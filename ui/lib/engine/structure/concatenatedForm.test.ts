import { PDFDocument, PDFName } from "@cantoo/pdf-lib";
import { describe, expect, it } from "vitest";
import { PdfBuilder } from "../../../testing/fixtures";
import {
  makeFilledForm,
  readForm,
  rewrittenBy,
  type FormValues,
} from "../../../testing/structuredPdfs";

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
    // qpdf reads each file several times: room for a loaded machine.
    60_000,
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
  }, 60_000);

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

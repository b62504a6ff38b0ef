import { describe, expect, it } from "vitest";
import { makeEncryptedPdf, makePdf, pdfFileOf, Store } from "../../testing/fixtures";
import { addFiles } from "./addFiles";

describe("addFiles", () => {
  it("adds PDFs by type or name, counting pages, and activates the first", async () => {
    const store = new Store();
    const three = await makePdf(3);
    await addFiles(store, [
      pdfFileOf(three, "A.PDF", ""),
      pdfFileOf(await makePdf(1), "b", "application/pdf"),
    ]);
    expect(store.state.entries.map((e) => [e.name, e.pageCount, e.selectedPages])).toEqual([
      ["A.PDF", 3, "1-3"],
      ["b", 1, "1-1"],
    ]);
    const first = store.entry("A.PDF");
    expect(first).toMatchObject({ size: three.byteLength, checked: true });
    expect(first.path).toBeUndefined();
    expect(first.file?.name).toBe("A.PDF");
    expect(store.state.activeId).toBe(first.id);
    expect(store.state.errorMessage).toBe("");
  });

  it("reports non-PDF files, then replaces that by the count of unparsable ones", async () => {
    const store = new Store();
    const pdf = pdfFileOf(await makePdf(2), "good.pdf");
    await addFiles(store, [
      new File(["hello"], "a.pdf.txt", { type: "text/plain" }),
      pdf,
      pdfFileOf(new TextEncoder().encode("%PDF-1.7 damaged"), "bad.pdf"),
      pdfFileOf(await makeEncryptedPdf(), "locked.pdf"),
    ]);
    expect(store.names()).toEqual(["good.pdf"]);
    expect(store.state.errorMessage).toBe("2 file(s) could not be parsed and were skipped.");

    await addFiles(store, [new File(["x"], "notes.txt", { type: "text/plain" }), pdf]);
    expect(store.names()).toEqual(["good.pdf"]);
    expect(store.state.errorMessage).toBe("Only PDF files can be added.");

    await addFiles(store, []);
    expect(store.state.errorMessage).toBe("");
  });

  it("gives a PDF without pages a count of 0 and the selection 1-0", async () => {
    const store = new Store();
    await addFiles(store, [pdfFileOf(await makePdf(0), "empty.pdf")]);
    expect(store.entry("empty.pdf")).toMatchObject({ pageCount: 0, selectedPages: "1-0" });
  });

  it("appends against the list current when the batch finishes", async () => {
    const store = new Store();
    const bytes = await makePdf(1);
    const slow = addFiles(store, [pdfFileOf(bytes, "a.pdf")]);
    await addFiles(store, [pdfFileOf(bytes, "a.pdf"), pdfFileOf(await makePdf(2), "b.pdf")]);
    await slow;
    expect(store.names()).toEqual(["a.pdf", "b.pdf"]);
  });
});

import { describe, expect, it } from "vitest";
import { listedEntry, Store } from "../../testing/fixtures";
import { addOpenedFiles, takeOpenedFiles, type OpenedFiles } from "./openedFiles";

const file = (name: string, size = 100) => ({ name, path: `/docs/${name}`, size });
const opened = (files: OpenedFiles["files"], notPdf = 0, unreadable = 0): OpenedFiles => ({
  files,
  notPdf,
  unreadable,
});

describe("opened files", () => {
  it("join the list as on-disk entries; the first becomes active only in an empty list", () => {
    const store = new Store();
    store.update(addOpenedFiles(opened([file("a.pdf"), file("b.pdf"), file("a.pdf")])));
    expect(store.state.entries.map((e) => [e.name, e.path, e.pageCount, e.file])).toEqual([
      ["a.pdf", "/docs/a.pdf", 0, undefined],
      ["b.pdf", "/docs/b.pdf", 0, undefined],
    ]);
    expect(store.state.activeId).toBe(store.entry("a.pdf").id);

    // A path already listed (from a folder too) is not added again.
    const active = store.state.activeId;
    store.state.entries.push(listedEntry("c.pdf", "/docs/c.pdf"));
    store.update(addOpenedFiles(opened([file("c.pdf"), file("b.pdf"), file("d.pdf")])));
    expect(store.names()).toEqual(["a.pdf", "b.pdf", "c.pdf", "d.pdf"]);
    expect(store.state.activeId).toBe(active);
  });

  it.each([
    ["all PDFs clear an older message", opened([file("a.pdf")]), ""],
    ["a file that is not a PDF", opened([file("a.pdf")], 1), "Only PDF files can be added."],
    [
      "unreadable files replace the non-PDF message",
      opened([], 2, 2),
      "2 file(s) could not be parsed and were skipped.",
    ],
  ])("%s", (_, answer, message) => {
    const store = new Store(undefined, { errorMessage: "older" });
    store.update(addOpenedFiles(answer));
    expect(store.state.errorMessage).toBe(message);
  });

  it("an empty or failed take leaves the list and its message alone", async () => {
    const store = new Store(undefined, { errorMessage: "older" });
    await takeOpenedFiles(store.update, async () => opened([]));
    await takeOpenedFiles(store.update, () => Promise.reject("bridge gone"));
    expect(store.state.errorMessage).toBe("older");
    await takeOpenedFiles(store.update, async () => opened([file("a.pdf")]));
    expect(store.names()).toEqual(["a.pdf"]);
    expect(store.state.errorMessage).toBe("");
  });
});

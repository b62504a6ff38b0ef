import { describe, expect, it } from "vitest";
import {
  bulkyPdf,
  classicPdf,
  droppedEntry,
  listedEntry,
  makePdf,
  pageTags,
  Store,
} from "../../testing/fixtures";
import { readBack } from "../../testing/structuredPdfs";
import type { PdfEntry } from "../state/workingSet";
import { extractConcat } from "./extractConcat";

async function storeWith(...entries: PdfEntry[]): Promise<Store> {
  const store = new Store();
  store.state = { ...store.state, entries, activeId: entries[0]?.id ?? "" };
  return store;
}

describe("extractConcat", () => {
  it("copies the chosen pages of ticked entries in list order", async () => {
    const a = droppedEntry("a.pdf", await makePdf(3, 1), 3);
    const skipped = { ...droppedEntry("s.pdf", await makePdf(1, 9), 1), checked: false };
    const b = listedEntry("b.pdf", "/d/b.pdf");
    const c = droppedEntry("c.pdf", await makePdf(4, 3), 4);
    const store = await storeWith(a, skipped, b, c);
    store.host.files.set("/d/b.pdf", await makePdf(2, 2));
    store.inputs.set(a.id, "2,1");
    store.inputs.set(b.id, "");
    store.update((state) => ({ ...state, errorMessage: "old" }));

    await extractConcat(store, store.state.entries);

    expect(store.host.saved).toHaveLength(1);
    expect(await pageTags(store.host.saved[0])).toEqual([102, 101, 201, 202, 301, 302, 303, 304]);
    // One bookmark per file, titled with its name, at its first chosen page.
    expect((await readBack(store.host.saved[0])).outline).toEqual([
      ["a.pdf", 1],
      ["b.pdf", 3],
      ["c.pdf", 5],
    ]);
    expect(store.state.errorMessage).toBe("");
    expect(store.entry("b.pdf").pageCount).toBe(2);
  });

  it("asks for a ticked entry and calls nothing without one", async () => {
    const store = await storeWith({ ...listedEntry("a.pdf", "/d/a.pdf"), checked: false });
    await extractConcat(store, store.state.entries);
    expect(store.state.errorMessage).toBe("Select at least one PDF.");
    expect(store.host.calls).toEqual([]);
  });

  it("leaves an older message when the save dialog is cancelled", async () => {
    const store = await storeWith(droppedEntry("a.pdf", await makePdf(1), 1));
    store.update((state) => ({ ...state, errorMessage: "older" }));
    store.host.saveAnswer = false;
    await extractConcat(store, store.state.entries);
    expect(store.host.calls).toEqual(["save"]);
    expect(store.state.errorMessage).toBe("older");
  });

  it("counts large files on disk from their page trees before the dialog", async () => {
    const bytes = await classicPdf(await bulkyPdf(30, 1, 4));
    const entries = [1, 2].map((n) => listedEntry(`${n}.pdf`, `/d/${n}.pdf`, bytes.length));
    const store = await storeWith(...entries);
    store.host.files.set("/d/1.pdf", bytes);
    store.host.files.set("/d/2.pdf", bytes);
    store.host.saveAnswer = false;
    let read = 0;
    const readPdfChunk = store.host.readPdfChunk.bind(store.host);
    store.host.readPdfChunk = (path, offset, length, expected) => {
      read += length;
      return readPdfChunk(path, offset, length, expected);
    };
    await extractConcat(store, store.state.entries);
    expect(store.host.calls.filter((call) => call.startsWith("read")).length).toBeLessThan(12);
    expect(read).toBeLessThan(bytes.length / 20);
    expect(store.state.entries.map((entry) => entry.pageCount)).toEqual([30, 30]);
  });

  // Every file is counted and every selection read before the save dialog: only writing can
  // fail after it, and then the file is given up.
  it.each<[string, (store: Store, thirdId: string) => void, string, string[], boolean]>([
    [
      "a vanished folder file",
      (store) => store.host.files.delete("/d/3.pdf"),
      "Unable to concatenate PDFs.",
      ["read /d/1.pdf", "read /d/2.pdf", "read /d/3.pdf"],
      false,
    ],
    [
      "a bad selection in the third entry, not read yet",
      (store, thirdId) => store.inputs.set(thirdId, "3-"),
      "Invalid page range: 3-",
      ["read /d/1.pdf", "read /d/2.pdf", "read /d/3.pdf"],
      true,
    ],
    [
      "a refused save",
      (store) => store.host.failing.add("save"),
      "Unable to concatenate PDFs.",
      ["read /d/1.pdf", "read /d/2.pdf", "read /d/3.pdf", "save"],
      false,
    ],
  ])("stops without saving at %s", async (_, arrange, message, calls, marked) => {
    const entries = [1, 2, 3].map((n) => listedEntry(`${n}.pdf`, `/d/${n}.pdf`));
    const store = await storeWith(...entries);
    for (const n of [1, 2, 3]) {
      store.host.files.set(`/d/${n}.pdf`, await makePdf(2, n));
    }
    arrange(store, entries[2].id);
    await extractConcat(store, store.state.entries);
    expect(store.host.saved).toEqual([]);
    // The next files are read ahead of their turn.
    expect([...store.host.calls].sort()).toEqual(calls);
    expect(store.host.sessions.size).toBe(0);
    expect(store.state.errorMessage).toBe(message);
    // The row it stopped at is marked; entries read before stay loaded.
    const failedAtThird = calls.at(-1) === "read /d/3.pdf";
    expect(store.state.markedRow).toEqual(
      failedAtThird ? { id: entries[2].id, selectionWrong: marked } : null,
    );
    expect(store.entry("1.pdf").pageCount).toBe(2);
  });

  it("gives up the file when writing fails after the save dialog", async () => {
    const store = await storeWith(droppedEntry("a.pdf", await makePdf(2), 2));
    store.host.appendPdfWrite = async () => {
      throw "No space left on device (os error 28)";
    };
    await extractConcat(store, store.state.entries);
    expect(store.host.calls).toEqual(["save", "abort"]);
    expect(store.host.sessions.size).toBe(0);
    expect(store.state.errorMessage).toBe("Unable to concatenate PDFs.");
  });

  it("stops on Cancel with nothing written, and says so", async () => {
    const entries = [1, 2, 3].map((n) => listedEntry(`${n}.pdf`, `/d/${n}.pdf`));
    const store = await storeWith(...entries);
    for (const n of [1, 2, 3]) store.host.files.set(`/d/${n}.pdf`, await makePdf(2, n));
    const append = store.host.appendPdfWrite.bind(store.host);
    store.host.appendPdfWrite = async (session, bytes) => {
      store.state.job?.cancel?.();
      return append(session, bytes);
    };
    await extractConcat(store, store.state.entries);
    expect(store.host.saved).toEqual([]);
    expect(store.host.sessions.size).toBe(0);
    expect(store.host.calls.at(-1)).toBe("abort");
    expect(store.state.job).toMatchObject({
      running: false,
      text: "Extract/Concat cancelled; nothing was written.",
    });
    expect(store.state.errorMessage).toBe("");
  });

  it("checks a bad selection of a loaded entry before the save dialog", async () => {
    const store = await storeWith(droppedEntry("a.pdf", await makePdf(2), 2));
    store.inputs.set(store.state.entries[0].id, "9");
    await extractConcat(store, store.state.entries);
    expect(store.host.calls).toEqual([]);
    expect(store.state.errorMessage).toBe("Page 9 is outside 1-2.");
  });

  it("reads a loaded entry's file again, and only while it is the file that was loaded", async () => {
    const listed = listedEntry("a.pdf", "/d/a.pdf");
    const store = await storeWith(listed);
    store.host.files.set("/d/a.pdf", await makePdf(2, 4));
    await extractConcat(store, store.state.entries);
    expect(store.entry("a.pdf").file).toBeUndefined();

    store.host.files.set("/d/a.pdf", await makePdf(3, 5));
    await extractConcat(store, store.state.entries);
    expect(store.host.saved).toHaveLength(1);
    expect(await pageTags(store.host.saved[0])).toEqual([401, 402]);
    expect(store.state.errorMessage).toBe(
      "a.pdf changed on disk since it was loaded. Refresh the list and try again.",
    );
  });

  it("shows a load failure of an entry without bytes or path by its own message", async () => {
    const store = await storeWith(droppedEntry("empty.pdf", await makePdf(0), 0));
    await extractConcat(store, store.state.entries);
    expect(store.state.errorMessage).toBe("Unable to load empty.pdf.");
  });
});

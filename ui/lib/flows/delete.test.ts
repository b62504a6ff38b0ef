import { describe, expect, it } from "vitest";
import {
  classicPdf,
  droppedEntry,
  listedEntry,
  makePdf,
  pageTags,
  Store,
} from "../../testing/fixtures";
import { makeStructuredPdf, readBack } from "../../testing/structuredPdfs";
import { addParsedEntries, type PdfEntry } from "../state/workingSet";
import { applyDelete, confirmationText, prepareDelete } from "./delete";

function storeWith(...entries: PdfEntry[]): Store {
  const store = new Store();
  store.state = { ...store.state, entries, activeId: entries[0]?.id ?? "" };
  return store;
}

/** Both steps, as the two "Delete" buttons run them. */
async function deleteTicked(store: Store): Promise<void> {
  await prepareDelete(store, store.state.entries);
  await applyDelete(store, store.state.entries, store.state.deleteConfirmations);
}

describe("prepareDelete", () => {
  it("builds one line per ticked entry from the trimmed input or the stored selection", async () => {
    const onDisk = listedEntry("disk.pdf", "/d/disk.pdf");
    const inList = droppedEntry("list.pdf", await makePdf(5), 5);
    const offScreen = droppedEntry("off.pdf", await makePdf(3), 3);
    const reordered = droppedEntry("ten.pdf", await makePdf(10), 10);
    const unticked = { ...droppedEntry("no.pdf", await makePdf(1), 1), checked: false };
    const store = storeWith(onDisk, inList, offScreen, reordered, unticked);
    store.host.files.set("/d/disk.pdf", await makePdf(5));
    store.inputs.set(onDisk.id, "  ");
    store.inputs.set(inList.id, " 2 ");
    store.inputs.set(reordered.id, "10,1-9");
    store.update((state) => ({ ...state, errorMessage: "kept" }));

    await prepareDelete(store, store.state.entries);

    const lines = store.state.deleteConfirmations;
    expect(lines.map((line) => [line.fileName, line.pageSpec, confirmationText(line)])).toEqual([
      ["disk.pdf", "1-5", "Entire file on disk"],
      ["list.pdf", "2", "Pages 2 in list only"],
      ["off.pdf", "1-3", "Entire file in list only"],
      ["ten.pdf", "10,1-9", "Entire file in list only"],
    ]);
    expect(lines[0].fileId).toBe(onDisk.id);
    expect(store.state.errorMessage).toBe("kept");
  });

  it.each<[string, (store: Store, entry: PdfEntry) => void, string]>([
    [
      "nothing ticked",
      (store) => store.update((s) => ({ ...s, entries: [] })),
      "Select at least one PDF.",
    ],
    [
      "a host failure",
      (store) => store.host.files.delete("/d/a.pdf"),
      "Unable to prepare delete confirmation.",
    ],
    [
      "a bad selection",
      (store, entry) => store.inputs.set(entry.id, "0"),
      "Page 0 is outside 1-2.",
    ],
  ])("opens nothing on %s", async (_, arrange, message) => {
    const entry = listedEntry("a.pdf", "/d/a.pdf");
    const store = storeWith(entry);
    store.host.files.set("/d/a.pdf", await makePdf(2));
    arrange(store, entry);
    await prepareDelete(store, store.state.entries);
    expect(store.state.deleteConfirmations).toEqual([]);
    expect(store.state.errorMessage).toBe(message);
  });
});

describe("applyDelete", () => {
  it("removes a whole file from disk and list, and makes the first remaining entry active", async () => {
    const keep = { ...droppedEntry("keep.pdf", await makePdf(1), 1), checked: false };
    const whole = listedEntry("whole.pdf", "/d/whole.pdf");
    const store = storeWith(keep, whole);
    store.update((s) => ({ ...s, activeId: whole.id, errorMessage: "old" }));
    store.host.files.set("/d/whole.pdf", await makePdf(5));
    store.inputs.set(whole.id, "1-5");

    await deleteTicked(store);

    expect(store.host.files.has("/d/whole.pdf")).toBe(false);
    expect(store.names()).toEqual(["keep.pdf"]);
    expect(store.state.activeId).toBe(keep.id);
    expect(store.state.errorMessage).toBe("");
    expect(store.state.deleteConfirmations).toEqual([]);
  });

  it("rewrites a dropped entry in the list only, keeping the other pages in order", async () => {
    const entry = droppedEntry("a.pdf", await makePdf(5, 1), 5);
    const store = storeWith(entry);
    store.inputs.set(entry.id, "2");

    await deleteTicked(store);

    const rewritten = store.entry("a.pdf");
    expect(store.host.calls).toEqual([]);
    expect(rewritten).toMatchObject({ id: entry.id, pageCount: 4, selectedPages: "1-4" });
    expect(rewritten.size).toBe(rewritten.file!.size);
    expect(rewritten.size).not.toBe(entry.size);
    expect(await pageTags(rewritten.file!)).toEqual([101, 103, 104, 105]);
    expect(store.state.activeId).toBe(entry.id);
  });

  it("overwrites a file on disk from the bytes in memory, keeping its outline and information", async () => {
    const bytes = await makeStructuredPdf(2);
    const entry = droppedEntry("a.pdf", bytes, 4);
    const store = storeWith({ ...entry, path: "/d/a.pdf" });
    store.host.files.set("/d/a.pdf", await makePdf(1, 9));
    store.inputs.set(entry.id, "1");

    await deleteTicked(store);

    const written = await readBack(store.host.files.get("/d/a.pdf")!);
    expect(written).toMatchObject({
      pages: [202, 203, 204],
      title: "Manual 2",
      author: "Author 2",
    });
    expect(written.outline.map(([title, page]) => [title, page])).toEqual([
      ["Intro", 1],
      ["Body", 2],
      ["Site", null],
    ]);
    expect(store.host.calls).toEqual([
      "can trash /d/a.pdf",
      "trash copy /d/a.pdf",
      "overwrite /d/a.pdf",
    ]);
    expect(store.entry("a.pdf")).toMatchObject({ pageCount: 3, selectedPages: "1-3" });
  });

  it("counts a file on disk from its page tree, then rewrites it from the whole file", async () => {
    const bytes = await classicPdf(await makePdf(40, 1, { fillerBytes: 64 * 1024 }));
    const entry = listedEntry("c.pdf", "/d/c.pdf", bytes.length);
    const store = storeWith(entry);
    store.host.files.set("/d/c.pdf", bytes);
    store.inputs.set(entry.id, "2-40");
    await prepareDelete(store, store.state.entries);
    expect(store.state.deleteConfirmations.map(confirmationText)).toEqual(["Pages 2-40 on disk"]);
    expect(store.host.calls.length).toBeLessThanOrEqual(6);
    await applyDelete(store, store.state.entries, store.state.deleteConfirmations);
    expect(await pageTags(store.host.files.get("/d/c.pdf")!)).toEqual([101]);
  });

  it("writes only over the file that was loaded, and keeps the identity of what it wrote", async () => {
    const entry = listedEntry("c.pdf", "/d/c.pdf");
    const store = storeWith(entry);
    store.host.files.set("/d/c.pdf", await makePdf(4, 1));
    store.inputs.set(entry.id, "1");
    await deleteTicked(store);
    store.inputs.set(entry.id, "1");
    await deleteTicked(store);
    expect(await pageTags(store.host.files.get("/d/c.pdf")!)).toEqual([103, 104]);

    // Another program replaces the file: neither a rewrite nor a removal may touch it.
    const newer = await makePdf(6, 2);
    store.host.replaceOnDisk("/d/c.pdf", newer);
    const before = store.state.entries;
    for (const pages of ["1", "1-2"]) {
      store.inputs.set(entry.id, pages);
      await deleteTicked(store);
      expect(store.host.files.get("/d/c.pdf")).toBe(newer);
      expect(store.state.entries).toEqual(before);
      expect(store.state.errorMessage).toBe(
        "c.pdf changed on disk since it was loaded. Refresh the list and try again.",
      );
    }
  });

  it("reads the page input again when applying", async () => {
    const entry = droppedEntry("a.pdf", await makePdf(5), 5);
    const store = storeWith(entry);
    store.inputs.set(entry.id, "2");
    await prepareDelete(store, store.state.entries);
    store.inputs.set(entry.id, "4-5");
    await applyDelete(store, store.state.entries, store.state.deleteConfirmations);
    expect(await pageTags(store.entry("a.pdf").file!)).toEqual([101, 102, 103]);
  });

  it("leaves no active entry after deleting every entry", async () => {
    const store = storeWith(
      droppedEntry("a.pdf", await makePdf(2), 2),
      droppedEntry("b.pdf", await makePdf(1), 1),
    );
    await deleteTicked(store);
    expect(store.state.entries).toEqual([]);
    expect(store.state.activeId).toBe("");
  });

  it("keeps entries added while it runs", async () => {
    const entry = droppedEntry("a.pdf", await makePdf(2), 2);
    const store = storeWith(entry);
    store.inputs.set(entry.id, "1");
    await prepareDelete(store, store.state.entries);
    const late = droppedEntry("late.pdf", await makePdf(1), 1);
    const running = applyDelete(store, store.state.entries, store.state.deleteConfirmations);
    store.update(addParsedEntries([late]));
    await running;
    expect(store.names()).toEqual(["a.pdf", "late.pdf"]);
    expect(store.entry("a.pdf").pageCount).toBe(1);
  });
});

describe("applyDelete failing part-way", () => {
  async function threeFiles() {
    const entries = [1, 2, 3].map((n) => listedEntry(`${n}.pdf`, `/d/${n}.pdf`));
    const listOnly = droppedEntry("mem.pdf", await makePdf(3, 7), 3);
    const store = storeWith(entries[0], listOnly, entries[1], entries[2]);
    for (const n of [1, 2, 3]) {
      store.host.files.set(`/d/${n}.pdf`, await makePdf(3, n));
    }
    for (const entry of [...entries, listOnly]) {
      store.inputs.set(entry.id, "1");
    }
    await prepareDelete(store, store.state.entries);
    return { store, entries, listOnly };
  }

  it("shows what already changed on disk and keeps the lines still to do", async () => {
    const { store, entries, listOnly } = await threeFiles();
    store.host.failing.add("overwrite /d/2.pdf");
    const before = store.state.entries;

    await applyDelete(store, before, store.state.deleteConfirmations);

    expect(await pageTags(store.host.files.get("/d/1.pdf")!)).toEqual([102, 103]);
    const first = store.entry("1.pdf");
    expect(first).toMatchObject({ pageCount: 2, selectedPages: "1-2" });
    expect(first.file).toBeUndefined();
    expect(first.identity).toEqual(store.host.identityOf("/d/1.pdf"));
    expect(first.size).toBe(store.host.files.get("/d/1.pdf")!.length);
    // Not on disk yet: the list-only entry and the failed and later files are as before.
    expect(store.entry("mem.pdf")).toBe(listOnly);
    expect(store.entry("2.pdf").pageCount).toBe(3);
    expect(store.entry("3.pdf").pageCount).toBe(3);
    expect(store.state.deleteConfirmations.map((line) => line.fileName)).toEqual([
      "mem.pdf",
      "2.pdf",
      "3.pdf",
    ]);
    expect(store.state.errorMessage).toBe("Unable to delete selected pages.");
    expect(store.state.activeId).toBe(entries[0].id);

    // Pressing "Delete" again finishes the rest without touching the first file twice.
    store.host.failing.clear();
    await applyDelete(store, store.state.entries, store.state.deleteConfirmations);
    expect(await pageTags(store.host.files.get("/d/1.pdf")!)).toEqual([102, 103]);
    expect(await pageTags(store.host.files.get("/d/2.pdf")!)).toEqual([202, 203]);
    expect(await pageTags(store.entry("mem.pdf").file!)).toEqual([702, 703]);
    expect(store.state.deleteConfirmations).toEqual([]);
    expect(store.state.errorMessage).toBe("");
  });

  it("drops a file already removed from disk and moves the active entry", async () => {
    const { store, entries } = await threeFiles();
    store.inputs.set(entries[0].id, "1-3");
    store.inputs.set(entries[2].id, "x");

    await applyDelete(store, store.state.entries, store.state.deleteConfirmations);

    expect(store.host.files.has("/d/1.pdf")).toBe(false);
    expect(store.names()).toEqual(["mem.pdf", "2.pdf", "3.pdf"]);
    expect(store.state.activeId).toBe(store.entry("mem.pdf").id);
    expect(store.entry("2.pdf").pageCount).toBe(2);
    expect(store.state.deleteConfirmations.map((line) => line.fileName)).toEqual([
      "mem.pdf",
      "3.pdf",
    ]);
    expect(store.state.errorMessage).toBe("Invalid page range: x");
  });
});

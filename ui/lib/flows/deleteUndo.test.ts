import { describe, expect, it } from "vitest";
import { deleteSummary, undoDelete, type UndoItem } from "./deleteUndo";
import { applyDelete, noTrashWarning, prepareDelete } from "./delete";
import { droppedEntry, listedEntry, makePdf, Store } from "../../testing/fixtures";
import type { PdfEntry } from "../state/workingSet";

function storeWith(...entries: PdfEntry[]): Store {
  const store = new Store();
  store.state = { ...store.state, entries, activeId: entries[0]?.id ?? "" };
  return store;
}

async function deleteTicked(store: Store): Promise<void> {
  await prepareDelete(store, store.state.entries);
  await applyDelete(store, store.state.entries, store.state.deleteConfirmations);
}

async function undo(store: Store): Promise<void> {
  const pending = store.state.job?.undo;
  expect(pending).toBeDefined();
  await undoDelete(store, pending!);
}

describe("Delete through the Trash", () => {
  it("takes whole and partial deletes back: files, entries, order and active entry", async () => {
    const first = droppedEntry("first.pdf", await makePdf(4), 4);
    const whole = listedEntry("whole.pdf", "/d/whole.pdf");
    const part = listedEntry("part.pdf", "/d/part.pdf");
    const store = storeWith(first, whole, part);
    const wholeBytes = await makePdf(2);
    const partBytes = await makePdf(5);
    store.host.files.set("/d/whole.pdf", wholeBytes);
    store.host.files.set("/d/part.pdf", partBytes);
    store.inputs.set(first.id, "1");
    store.inputs.set(part.id, "2-3");
    store.update((s) => ({ ...s, activeId: whole.id }));

    await deleteTicked(store);

    expect(store.host.calls.filter((call) => call.startsWith("trash"))).toEqual([
      "trash /d/whole.pdf",
      "trash copy /d/part.pdf",
    ]);
    expect(store.names()).toEqual(["first.pdf", "part.pdf"]);
    expect(store.state.job?.text).toBe(
      "Deleted 5 pages from 3 files; the old versions are in the Trash.",
    );

    await undo(store);

    expect(store.host.files.get("/d/whole.pdf")).toBe(wholeBytes);
    expect(store.host.files.get("/d/part.pdf")).toBe(partBytes);
    expect(store.names()).toEqual(["first.pdf", "whole.pdf", "part.pdf"]);
    expect(store.entry("first.pdf")).toEqual(first);
    expect(store.entry("part.pdf").identity).toEqual(store.host.identityOf("/d/part.pdf"));
    expect(store.state.activeId).toBe(first.id);
    expect(store.state.errorMessage).toBe("");
    // Once only: the next run has nothing to take back.
    expect(store.state.job?.undo).toBeUndefined();
  });

  it("does not overwrite a file changed since, and says so", async () => {
    const part = listedEntry("part.pdf", "/d/part.pdf");
    const store = storeWith(part);
    store.host.files.set("/d/part.pdf", await makePdf(3));
    store.inputs.set(part.id, "1");
    await deleteTicked(store);
    const edited = await makePdf(1);
    store.host.replaceOnDisk("/d/part.pdf", edited);

    await undo(store);

    expect(store.host.files.get("/d/part.pdf")).toBe(edited);
    expect(store.state.errorMessage).toBe(
      "part.pdf changed on disk since it was deleted, so it was not put back. The old version is in the Trash.",
    );
  });

  it("warns before a file without a Trash is deleted for good, and cannot bring it back", async () => {
    const gone = listedEntry("gone.pdf", "/mnt/ram/gone.pdf");
    const store = storeWith(gone);
    store.host.noTrashUnder.push("/mnt/ram/");
    store.host.files.set("/mnt/ram/gone.pdf", await makePdf(2));

    await prepareDelete(store, store.state.entries);
    const [line] = store.state.deleteConfirmations;
    expect(noTrashWarning(line)).toBe(
      "gone.pdf cannot be moved to the Trash; it will be deleted permanently.",
    );
    expect(store.host.files.has("/mnt/ram/gone.pdf")).toBe(true);

    await applyDelete(store, store.state.entries, store.state.deleteConfirmations);
    expect(store.host.files.has("/mnt/ram/gone.pdf")).toBe(false);
    expect(store.host.trash.size).toBe(0);
    expect(store.state.job?.text).toBe(
      "Deleted 2 pages from 1 file; 1 file was deleted permanently.",
    );
  });

  it.each<[string, Partial<UndoItem>[], string]>([
    [
      "one trashed",
      [{ pages: 1, token: "t" }],
      "Deleted 1 page from 1 file; the old version is in the Trash.",
    ],
    ["list only", [{ pages: 2 }, { pages: 1 }], "Deleted 3 pages from 2 files."],
    [
      "mixed",
      [
        { pages: 2, token: "t" },
        { pages: 4, permanent: true },
        { pages: 1, permanent: true },
      ],
      "Deleted 7 pages from 3 files; the other old versions are in the Trash, but 2 files were deleted permanently.",
    ],
  ])("sums up %s", (_, items, text) => {
    expect(deleteSummary(items as UndoItem[])).toBe(text);
  });
});

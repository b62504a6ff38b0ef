import { describe, expect, it } from "vitest";
import {
  bulkyPdf,
  droppedEntry,
  listedEntry,
  makeEncryptedPdf,
  makePdf,
  Store,
} from "../../testing/fixtures";
import { autoLoadTarget, makeActive } from "../state/workingSet";
import { ensureLoaded, loadActiveEntry } from "./entryLoading";

describe("ensureLoaded", () => {
  it("reads a folder entry through the host once and keeps its pages, not its bytes", async () => {
    const store = new Store();
    // Over three chunks of reading.
    const bytes = await bulkyPdf(4, 2, 3);
    store.host.files.set("/d/a.pdf", bytes);
    const listed = listedEntry("a.pdf", "/d/a.pdf", 1);
    store.state = { ...store.state, entries: [listed], activeId: listed.id };

    const loading = ensureLoaded(store, listed);
    expect(store.entry("a.pdf").isLoading).toBe(true);
    const loaded = await loading;

    expect(loaded).toMatchObject({ pageCount: 4, selectedPages: "1-4", size: bytes.byteLength });
    expect(loaded.isLoading).toBe(false);
    expect(loaded.file).toBeUndefined();
    expect(loaded.identity).toEqual(store.host.identityOf("/d/a.pdf"));
    expect(store.entry("a.pdf")).toEqual(loaded);

    expect(await ensureLoaded(store, loaded)).toBe(loaded);
    // Its end read for the page count, which its page tree alone cannot tell here; then read
    // in chunks, every one after the first checked against the file the first came from.
    expect(store.host.calls).toHaveLength(5);
    expect(store.host.calls[0]).toBe("read /d/a.pdf");
  });

  it("refuses a file that another program replaced while it was read", async () => {
    const store = new Store();
    store.host.files.set("/d/a.pdf", await bulkyPdf(4, 2, 3));
    store.host.onRead = (offset) => {
      if (offset > 0) store.host.files.set("/d/a.pdf", store.host.files.get("/d/a.pdf")!.slice());
    };
    const listed = listedEntry("a.pdf", "/d/a.pdf");
    store.state = { ...store.state, entries: [listed] };
    await expect(ensureLoaded(store, listed)).rejects.toThrow(
      "a.pdf changed on disk since it was loaded. Refresh the list and try again.",
    );
    expect(store.entry("a.pdf")).toMatchObject({ isLoading: false, pageCount: 0 });
  });

  it("keeps a stored selection that is already set", async () => {
    const store = new Store();
    store.host.files.set("/d/a.pdf", await makePdf(4));
    const listed = { ...listedEntry("a.pdf", "/d/a.pdf"), selectedPages: "2" };
    expect((await ensureLoaded(store, listed)).selectedPages).toBe("2");
  });

  it("fails for an entry without bytes and without a path", async () => {
    const store = new Store();
    const empty = droppedEntry("scan.pdf", await makePdf(0), 0);
    await expect(ensureLoaded(store, empty)).rejects.toThrow(new Error("Unable to load scan.pdf."));
    expect(store.host.calls).toEqual([]);
  });

  it("passes host strings on, words engine errors for people, and ends the load", async () => {
    const store = new Store();
    const listed = listedEntry("gone.pdf", "/d/gone.pdf");
    store.state = { ...store.state, entries: [listed] };
    await expect(ensureLoaded(store, listed)).rejects.toBe(
      "No such file or directory (os error 2)",
    );
    expect(store.entry("gone.pdf")).toMatchObject({ isLoading: false, pageCount: 0 });

    store.host.files.set("/d/gone.pdf", await makeEncryptedPdf());
    await expect(ensureLoaded(store, listed)).rejects.toThrow(
      "gone.pdf is damaged or is not a PDF; Palvix cannot read it.",
    );
    expect(store.entry("gone.pdf").file).toBeUndefined();
  });
});

describe("automatic load of the active entry", () => {
  it("shows the failure and does not target the entry again until it is made active anew", async () => {
    const store = new Store();
    const listed = listedEntry("bad.pdf", "/d/bad.pdf");
    store.state = { ...store.state, entries: [listed], activeId: listed.id };

    await loadActiveEntry(store, autoLoadTarget(store.state)!);
    expect(store.state.errorMessage).toBe("Unable to load the selected PDF.");
    expect(autoLoadTarget(store.state)).toBeUndefined();

    store.host.files.set("/d/bad.pdf", new TextEncoder().encode("not a pdf"));
    store.update(makeActive(listed.id));
    await loadActiveEntry(store, autoLoadTarget(store.state)!);
    expect(store.state.errorMessage).toBe(
      "bad.pdf is damaged or is not a PDF; Palvix cannot read it.",
    );
    expect(autoLoadTarget(store.state)).toBeUndefined();

    store.host.files.set("/d/bad.pdf", await makePdf(2));
    store.update(makeActive(listed.id));
    await loadActiveEntry(store, autoLoadTarget(store.state)!);
    expect(store.entry("bad.pdf").pageCount).toBe(2);
    expect(store.host.calls).toHaveLength(3);
  });
});

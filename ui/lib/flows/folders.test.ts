import { describe, expect, it } from "vitest";
import { FakeHost, Store } from "../../testing/fixtures";
import { folderStatusText } from "../state/workingSet";
import { refreshFolder, selectFolder } from "./folders";

const listing = [
  { name: "a.pdf", path: "/docs/a.pdf", size: 1 },
  { name: "b.pdf", path: "/docs/b.pdf", size: 2 },
];

function hostWithFolder(): FakeHost {
  const host = new FakeHost();
  host.folder = { path: "/docs", files: listing };
  host.listings.set("/docs", [...listing, { name: "c.pdf", path: "/docs/c.pdf", size: 3 }]);
  return host;
}

describe("selectFolder", () => {
  it("adds the chosen folder's files and shows the scan while the picker is open", async () => {
    const store = new Store(hostWithFolder(), { errorMessage: "old" });
    const picking = selectFolder(store);
    expect(store.state.folderStatus).toBe("scanning");
    expect(store.state.errorMessage).toBe("");
    expect(folderStatusText(store.state)).toBe("Scanning folder...");
    await picking;
    expect(store.state).toMatchObject({ folderPath: "/docs", folderStatus: "ready" });
    expect(store.names()).toEqual(["a.pdf", "b.pdf"]);
    expect(folderStatusText(store.state)).toBe("2 PDFs indexed");
  });

  it("keeps everything on cancel", async () => {
    const store = new Store(new FakeHost(), { folderPath: "/old", folderStatus: "ready" });
    await selectFolder(store);
    expect(store.state).toMatchObject({ folderPath: "/old", folderStatus: "idle", entries: [] });
    expect(folderStatusText(store.state)).toBe("0 PDFs indexed");
  });

  it("shows the fixed message for a host failure", async () => {
    const store = new Store();
    store.host.failing.add("select");
    await selectFolder(store);
    expect(store.state).toMatchObject({
      folderStatus: "error",
      errorMessage: "Unable to open the selected folder.",
    });
  });
});

describe("refreshFolder", () => {
  it("adds only files not listed yet", async () => {
    const store = new Store(hostWithFolder());
    await selectFolder(store);
    await refreshFolder(store, store.state.folderPath);
    expect(store.names()).toEqual(["a.pdf", "b.pdf", "c.pdf"]);
    expect(store.state.folderStatus).toBe("ready");
    expect(store.host.calls).toEqual(["select", "list /docs"]);
  });

  it("opens the picker when no folder was chosen", async () => {
    const store = new Store(hostWithFolder());
    await refreshFolder(store, "");
    expect(store.host.calls).toEqual(["select"]);
    expect(store.state.folderPath).toBe("/docs");
  });

  it("shows its fixed message for any failure", async () => {
    const store = new Store(new FakeHost(), { folderPath: "/gone" });
    await refreshFolder(store, "/gone");
    expect(store.state).toMatchObject({
      folderStatus: "error",
      errorMessage: "Unable to refresh the selected folder.",
    });
  });
});

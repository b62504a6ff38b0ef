import { describe, expect, it } from "vitest";
import { droppedEntry, listedEntry } from "../../testing/fixtures";
import {
  addFolderFiles,
  addParsedEntries,
  allChecked,
  autoLoadTarget,
  clearList,
  dropOnRow,
  filterEntries,
  folderStatusText,
  getActiveEntry,
  getRemainingCount,
  getVisibleRows,
  initialWorkingSet,
  makeActive,
  matchCountText,
  moveEntryBy,
  patchEntry,
  removeEntry,
  setAllChecked,
  setSearchQuery,
  showMore,
  showMoreText,
  startRowDrag,
  tick,
  type PdfEntry,
  type WorkingSetState,
} from "./workingSet";

const bytes = new Uint8Array(10);
const dropped = (name: string, size = 10): PdfEntry => ({ ...droppedEntry(name, bytes, 1), size });
const stateOf = (entries: PdfEntry[], rest: Partial<WorkingSetState> = {}): WorkingSetState => ({
  ...initialWorkingSet,
  entries,
  activeId: entries[0]?.id ?? "",
  ...rest,
});
const names = (state: WorkingSetState) => state.entries.map((entry) => entry.name);

describe("adding entries", () => {
  it("skips dropped files whose name and size are already listed, of any kind", () => {
    const folderEntry = listedEntry("scan.pdf", "/docs/scan.pdf", 10);
    let state = stateOf([folderEntry]);
    state = addParsedEntries([dropped("scan.pdf"), dropped("scan.pdf", 11), dropped("a.pdf")])(
      state,
    );
    expect(state.entries.map((e) => [e.name, e.size])).toEqual([
      ["scan.pdf", 10],
      ["scan.pdf", 11],
      ["a.pdf", 10],
    ]);
    expect(state.activeId).toBe(folderEntry.id);
  });

  it("adds two same-named same-size files of one batch, and neither again later", () => {
    const [first, twin] = [dropped("x.pdf"), dropped("x.pdf")];
    let state = addParsedEntries([first, twin])(initialWorkingSet);
    expect(state.entries).toEqual([first, twin]);
    expect(state.activeId).toBe(first.id);
    state = addParsedEntries([dropped("x.pdf")])(state);
    expect(state.entries).toHaveLength(2);
  });

  it("keys folder entries by path and dropped entries by name-size", () => {
    const droppedScan = dropped("scan.pdf", 10);
    const listedA = listedEntry("a.pdf", "/docs/a.pdf");
    let state = stateOf([droppedScan, listedA], { visibleCount: 600 });
    state = addFolderFiles([
      { name: "a.pdf", path: "/docs/a.pdf", size: 1000 },
      { name: "scan.pdf", path: "/docs/scan.pdf", size: 10 },
      { name: "b.pdf", path: "/docs/b.pdf", size: 5 },
    ])(state);
    expect(state.entries.map((e) => e.path)).toEqual([
      undefined,
      "/docs/a.pdf",
      "/docs/scan.pdf",
      "/docs/b.pdf",
    ]);
    expect(state.activeId).toBe(droppedScan.id);
    expect(state.visibleCount).toBe(200);
    expect(state.entries[3]).toMatchObject({
      name: "b.pdf",
      size: 5,
      checked: true,
      pageCount: 0,
      selectedPages: "",
    });
    expect(state.entries[3].file).toBeUndefined();
  });

  it("activates the first listed file of an empty list; listing the same paths adds nothing", () => {
    const listing = [
      { name: "a.pdf", path: "/d/a.pdf", size: 1 },
      { name: "b.pdf", path: "/d/b.pdf", size: 2 },
    ];
    let state = addFolderFiles(listing)(initialWorkingSet);
    expect(getActiveEntry(state)?.name).toBe("a.pdf");
    state = makeActive(state.entries[1].id)(state);
    const again = addFolderFiles(listing)({ ...state, visibleCount: 400 });
    expect(again.entries).toEqual(state.entries);
    expect(again.activeId).toBe(state.entries[1].id);
    expect(again.visibleCount).toBe(200);
  });

  it("gives the same result when an update is applied twice", () => {
    const update = addFolderFiles([{ name: "a.pdf", path: "/d/a.pdf", size: 1 }]);
    expect(update(initialWorkingSet)).toEqual(update(initialWorkingSet));
  });
});

describe("moving rows", () => {
  const five = () => stateOf(["1", "2", "3", "4", "5"].map((n) => dropped(n)));
  const idOf = (state: WorkingSetState, name: string) =>
    state.entries.find((e) => e.name === name)!.id;

  it.each<[string, string, string[]]>([
    ["1", "3", ["2", "3", "1", "4", "5"]],
    ["3", "1", ["3", "1", "2", "4", "5"]],
    ["2", "5", ["1", "3", "4", "5", "2"]],
    ["5", "4", ["1", "2", "3", "5", "4"]],
    ["2", "2", ["1", "2", "3", "4", "5"]],
  ])("dropping %s on %s gives %j", (source, target, order) => {
    const state = five();
    expect(names(dropOnRow(idOf(state, source), idOf(state, target))(state))).toEqual(order);
  });

  it("falls back to the dragged row's id and always ends the drag", () => {
    let state = five();
    state = startRowDrag(idOf(state, "1"))({ ...state, dropTargetId: idOf(state, "3") });
    state = dropOnRow("", idOf(state, "3"))(state);
    expect(names(state)).toEqual(["2", "3", "1", "4", "5"]);
    expect([state.draggingId, state.dropTargetId]).toEqual(["", ""]);
  });

  it.each<[string, -1 | 1, string, string[], string]>([
    ["2", -1, "", ["2", "1", "3", "4", "5"], "Moved 2 to position 1 of 5."],
    ["2", 1, "", ["1", "3", "2", "4", "5"], "Moved 2 to position 3 of 5."],
    ["1", -1, "", ["1", "2", "3", "4", "5"], "1 is already first."],
    ["5", 1, "", ["1", "2", "3", "4", "5"], "5 is already last."],
    // Past the rows the search hides, to the next one shown.
    ["2", 1, "[25]", ["1", "3", "4", "5", "2"], "Moved 2 to position 2 of 2."],
  ])("Alt+arrow moves %s by %i (search %j)", (name, step, search, order, said) => {
    const names5 = ["1", "2", "3", "4", "5"];
    const state = stateOf(names5.map((n) => dropped(n)));
    const query = search === "" ? "" : search.slice(1, -1);
    const filtered = query
      ? {
          ...state,
          entries: state.entries.map((e) => ({
            ...e,
            path: query.includes(e.name) ? `/x${query}` : undefined,
          })),
        }
      : state;
    const moved = moveEntryBy(idOf(filtered, name), step)({ ...filtered, searchQuery: query });
    expect(names(moved)).toEqual(order);
    expect(moved.rowAnnouncement).toBe(said);
  });

  it("ignores unknown ids", () => {
    const state = five();
    expect(dropOnRow("nope", idOf(state, "1"))(state).entries).toBe(state.entries);
    expect(dropOnRow(idOf(state, "1"), "")(state).entries).toBe(state.entries);
  });
});

describe("removing, ticking and clearing", () => {
  it("makes the first entry active when the active one is removed", () => {
    const entries = ["1", "2", "3", "4", "5"].map((n) => dropped(n));
    let state = stateOf(entries, { activeId: entries[2].id });
    state = removeEntry(entries[2].id)(state);
    expect(state.activeId).toBe(entries[0].id);
    state = removeEntry(entries[3].id)(state);
    expect(state.activeId).toBe(entries[0].id);
    expect(names(state)).toEqual(["1", "2", "5"]);
  });

  it("leaves no active entry after removing the only one", () => {
    const only = dropped("a.pdf");
    const state = removeEntry(only.id)(stateOf([only]));
    expect(state.entries).toEqual([]);
    expect(state.activeId).toBe("");
  });

  it("ticks one entry and all entries; select all shows the whole list", () => {
    let state = stateOf([dropped("a"), dropped("b")]);
    expect(allChecked(state.entries)).toBe(true);
    state = tick(state.entries[1].id, false)(state);
    expect(state.entries.map((e) => e.checked)).toEqual([true, false]);
    expect(allChecked(state.entries)).toBe(false);
    expect(allChecked(setAllChecked(true)(state).entries)).toBe(true);
    expect(setAllChecked(false)(state).entries.map((e) => e.checked)).toEqual([false, false]);
    expect(allChecked([])).toBe(false);
  });

  it("clears the list but keeps the folder", () => {
    const state = clearList()(
      stateOf([dropped("a")], {
        errorMessage: "x",
        searchQuery: "a",
        visibleCount: 400,
        folderPath: "/d",
        folderStatus: "ready",
      }),
    );
    expect(state).toEqual({
      ...initialWorkingSet,
      folderPath: "/d",
      folderStatus: "ready",
    });
    expect(folderStatusText(state)).toBe("0 PDFs indexed");
  });
});

describe("search and the visible window", () => {
  const many = (count: number) =>
    Array.from({ length: count }, (_, i) => listedEntry(`doc${i}.pdf`, `/Invoices/doc${i}.pdf`));

  it("shows 450 matches 200 rows at a time", () => {
    let state = stateOf(many(450));
    const filtered = () => filterEntries(state.entries, state.searchQuery);
    const window = () => [
      getVisibleRows(filtered(), state.visibleCount).length,
      getRemainingCount(filtered(), state.visibleCount),
    ];
    expect(window()).toEqual([200, 250]);
    expect(showMoreText(250)).toBe("Show 200 more");
    state = showMore()(state);
    expect(window()).toEqual([400, 50]);
    expect(showMoreText(50)).toBe("Show 50 more");
    state = showMore()(state);
    expect(window()).toEqual([450, 0]);
    state = setSearchQuery("d")(state);
    expect(window()).toEqual([200, 250]);
    expect(matchCountText(filtered().length)).toBe("450 matches");
  });

  it("matches names and whole paths, case-insensitively, after trimming", () => {
    const entries = [
      listedEntry("jan.pdf", "/home/u/Invoices/jan.pdf"),
      dropped("Invoice-copy.PDF"),
      dropped("notes.pdf"),
    ];
    expect(filterEntries(entries, "  INVOICE ").map((e) => e.name)).toEqual([
      "jan.pdf",
      "Invoice-copy.PDF",
    ]);
    expect(filterEntries(entries, "   ")).toBe(entries);
    expect(filterEntries(entries, "home/u")).toHaveLength(1);
    expect(matchCountText(1)).toBe("1 match");
    expect(matchCountText(0)).toBe("0 matches");
  });
});

describe("status line and automatic load target", () => {
  it("reads the folder status", () => {
    const one = stateOf([dropped("a")], { folderPath: "/d" });
    expect(folderStatusText(one)).toBe("1 PDF indexed");
    expect(folderStatusText({ ...one, folderStatus: "scanning" })).toBe("Scanning folder...");
    expect(folderStatusText({ ...one, folderPath: "" })).toBe("");
  });

  it("targets an unloaded active folder entry until its automatic load failed", () => {
    const listed = listedEntry("a.pdf", "/d/a.pdf");
    const other = dropped("b.pdf");
    let state = stateOf([listed, other]);
    expect(autoLoadTarget(state)).toBe(listed);
    expect(autoLoadTarget(patchEntry(listed.id, { isLoading: true })(state))).toBeUndefined();
    state = { ...state, autoLoadFailedId: listed.id };
    expect(autoLoadTarget(state)).toBeUndefined();
    // Made active anew: tried again.
    expect(autoLoadTarget(makeActive(listed.id)(state))).toBe(listed);
    state = makeActive(other.id)(state);
    expect(autoLoadTarget(state)).toBeUndefined();
    // Becoming active again because the active entry left the list also counts as anew.
    expect(autoLoadTarget(removeEntry(other.id)(state))).toBe(listed);
  });
});

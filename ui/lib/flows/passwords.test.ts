import { beforeAll, describe, expect, it } from "vitest";
import { makePdf, FakeHost, listedEntry, pdfFileOf, Store } from "../../testing/fixtures";
import { makeProtectedCases, USER_PASSWORD } from "../../testing/protectedPdfs";
import type { PasswordPrompt } from "../state/passwordPrompt";
import { autoLoadTarget } from "../state/workingSet";
import { addFiles } from "./addFiles";
import { loadActiveEntry } from "./entryLoading";
import { extractConcat } from "./extractConcat";

let files: Map<string, Uint8Array>;
beforeAll(async () => {
  files = await makeProtectedCases();
}, 60_000);

/** A page whose user answers the password prompts with `answers`, in turn. */
function storeAnswering(answers: (string | null)[]) {
  const store = new Store();
  const asked: PasswordPrompt[] = [];
  store.askPassword = async (prompt: PasswordPrompt) => {
    asked.push(prompt);
    return answers.shift() ?? null;
  };
  return { store, asked };
}

describe("files that need a password", () => {
  it("asks for it, says when it was wrong, and opens the file with the right one", async () => {
    const { store, asked } = storeAnswering(["guess", USER_PASSWORD]);
    const bytes = files.get("password-aes256.pdf")!;
    await addFiles(store, [pdfFileOf(bytes, "locked.pdf")]);
    expect(asked).toEqual([
      { fileName: "locked.pdf", wrong: false },
      { fileName: "locked.pdf", wrong: true },
    ]);
    expect(store.entry("locked.pdf").pageCount).toBe(4);
  });

  it("opens files with an empty user password without asking", async () => {
    const { store, asked } = storeAnswering([]);
    await addFiles(store, [pdfFileOf(files.get("restricted-aes256.pdf")!, "r.pdf")]);
    expect(asked).toEqual([]);
    expect(store.entry("r.pdf").pageCount).toBe(4);
  });

  it("settles a skipped file on disk, read once, and names it", async () => {
    const { store, asked } = storeAnswering([null]);
    store.host.files.set("/d/locked.pdf", files.get("password-rc4-128.pdf")!);
    const entry = listedEntry("locked.pdf", "/d/locked.pdf");
    store.state = { ...store.state, entries: [entry], activeId: entry.id };
    await loadActiveEntry(store, autoLoadTarget(store.state)!);
    expect(asked).toHaveLength(1);
    expect(store.state.errorMessage).toBe(
      "locked.pdf was skipped: it needs its password. Select it again to type the password.",
    );
    expect(autoLoadTarget(store.state)).toBeUndefined();
    expect(store.host.calls).toEqual(["read /d/locked.pdf"]);
  });

  it("remembers the password for the run: a job uses it, and says its output is not encrypted", async () => {
    const { store, asked } = storeAnswering([USER_PASSWORD]);
    store.host.files.set("/d/locked.pdf", files.get("password-aes128.pdf")!);
    const entry = listedEntry("locked.pdf", "/d/locked.pdf");
    store.state = { ...store.state, entries: [entry], activeId: entry.id };
    await loadActiveEntry(store, autoLoadTarget(store.state)!);
    await extractConcat(store, store.state.entries);
    expect(asked).toHaveLength(1);
    expect(store.state.job?.text).toBe(
      "Extract/Concat: 4 pages saved to joined.pdf. Pages from encrypted files were saved without encryption.",
    );
  });
});

describe("a file without pages", () => {
  it("settles its row at once instead of being read again and again", async () => {
    const host = new FakeHost();
    const store = new Store(host);
    host.files.set("/d/empty.pdf", await makePdf(0));
    const entry = listedEntry("empty.pdf", "/d/empty.pdf", 321);
    store.state = { ...store.state, entries: [entry], activeId: entry.id };
    await loadActiveEntry(store, autoLoadTarget(store.state)!);
    expect(autoLoadTarget(store.state)).toBeUndefined();
    expect(store.state.errorMessage).toBe(
      "empty.pdf has no pages that Palvix can read; it may be damaged.",
    );
    expect(store.entry("empty.pdf")).toMatchObject({ isLoading: false, pageCount: 0 });
    expect(host.calls).toEqual(["read /d/empty.pdf"]);
  });
});

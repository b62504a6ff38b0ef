// The screen's work that goes through the host: a folder picked with the (scripted) folder
// picker, Extract/Concat through the save dialog, Delete on disk, unreadable folder files, and
// the update check.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs/promises";
import path from "node:path";
import { By, launchWithWorkFolders, quitAndRemove } from "../harness/app.mjs";
import {
  clearList,
  controls,
  exists,
  makeEncryptedPdf,
  makePdf,
  pageTexts,
  qpdfCheck,
  rows,
  text,
  waitForDialogRequests,
  waitForFile,
  waitForText,
  waitInPage,
} from "../harness/ui.mjs";

let app;
let driver;
let root;
let folder;
let outputs;
const { button, actionButton, rowElement, selectRow, typePages } = controls(() => driver);

before(async () => {
  ({ app, driver, root, folder, outputs } = await launchWithWorkFolders("Invoices"));
  await fs.writeFile(path.join(folder, "a.pdf"), await makePdf(3, "alpha"));
  await fs.writeFile(path.join(folder, "b.pdf"), await makePdf(2, "beta"));
  await fs.writeFile(path.join(folder, "notes.txt"), "not listed");
});
after(() => quitAndRemove(app, root, outputs));

async function setTicked(name, ticked) {
  const box = await (await rowElement(name)).findElement(By.css("input[type=checkbox]"));
  if ((await box.isSelected()) !== ticked) await box.click();
}
const rowSummary = async () => (await rows(app)).map((row) => [row.name, row.detail, row.pages]);

async function confirmDelete(expectedLines) {
  await actionButton("Delete").click();
  const lines = await waitInPage(
    app,
    `const items = document.querySelectorAll(".delete-preview-list li");
     return items.length > 0 && [...items].map((li) => [li.querySelector("strong").textContent,
       li.querySelector("span").textContent]);`,
  );
  assert.deepEqual(lines, expectedLines);
  await driver.findElement(By.css(".danger-action")).click();
  await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);
}

test("Select folder lists the folder's PDFs; the first one loads into the preview", async () => {
  await app.answerDialogs(folder);
  await button("Select folder").click();
  await waitForText(app, ".folder-status", "2 PDFs indexed");
  assert.equal(await driver.findElement(By.css(".folder-status")).getAttribute("title"), folder);
  assert.deepEqual(await app.dialogRequests(), ["pick_folder"]);

  await waitForText(app, ".preview-header h1", "a.pdf");
  const [a, b] = await rows(app);
  assert.deepEqual(
    [a.name, a.detail, a.pages, a.className],
    ["a.pdf", "3 pages", "1-3", "is-active"],
  );
  const bSize = (await fs.stat(path.join(folder, "b.pdf"))).size;
  assert.deepEqual(
    [b.name, b.detail, b.pages, b.placeholder],
    ["b.pdf", `${Math.max(1, Math.round(bSize / 1024))} KB`, "", "All"],
  );

  // A cancelled picker changes nothing; Refresh adds only what is new.
  await app.answerDialogs("cancel");
  await button("Select folder").click();
  await waitForDialogRequests(app, 2);
  await waitForText(app, ".folder-status", "2 PDFs indexed");
  assert.deepEqual(
    (await rows(app)).map((row) => row.name),
    ["a.pdf", "b.pdf"],
  );
  await fs.writeFile(path.join(folder, "c.pdf"), await makePdf(1, "gamma"));
  await button("Refresh").click();
  await waitForText(app, ".folder-status", "3 PDFs indexed");
  assert.deepEqual(
    (await rows(app)).map((row) => row.name),
    ["a.pdf", "b.pdf", "c.pdf"],
  );
  await fs.rm(path.join(folder, "c.pdf"));
  await driver.findElement(By.css('[aria-label="Remove c.pdf"]')).click();
});

test("Extract/Concat saves the chosen pages of the ticked files, in list order", async () => {
  const saved = path.join(outputs, "joined.pdf");
  await typePages("a.pdf", "3,1");
  await typePages("b.pdf", "");
  await app.answerDialogs(saved);
  await actionButton("Extract/Concat").click();
  await waitForFile(saved);
  await qpdfCheck(saved);
  assert.deepEqual(await pageTexts(saved), [
    "alpha page 3",
    "alpha page 1",
    "beta page 1",
    "beta page 2",
  ]);
  assert.match((await app.dialogRequests()).at(-1), /^save_file concatenated\.pdf /);
  // The unloaded folder entry was read for the run and stays loaded; its untouched empty input
  // takes up the stored selection, a typed one keeps its text.
  await waitInPage(
    app,
    `return !document.querySelector(".file-error") &&
       [...document.querySelectorAll(".file-list li .page-input")].every((input) => input.value)`,
  );
  assert.deepEqual(await rowSummary(), [
    ["a.pdf", "3 pages", "3,1"],
    ["b.pdf", "2 pages", "1-2"],
  ]);
});

test("a bad selection stops Extract/Concat; a cancelled save leaves that message", async () => {
  const saved = path.join(outputs, "never.pdf");
  await typePages("a.pdf", "9");
  await actionButton("Extract/Concat").click();
  await waitForText(app, ".file-error", "Page 9 is outside 1-3.");

  await typePages("a.pdf", "1");
  await app.answerDialogs("cancel");
  const asked = (await app.dialogRequests()).length;
  await actionButton("Extract/Concat").click();
  await waitForDialogRequests(app, asked + 1);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await text(app, ".file-error"), "Page 9 is outside 1-3.");
  assert.equal(await exists(saved), false);
});

test("Delete of one page rewrites the file on disk; Delete of every page removes it", async () => {
  const aPath = path.join(folder, "a.pdf");
  const bPath = path.join(folder, "b.pdf");
  await typePages("a.pdf", "2");
  await setTicked("b.pdf", false);
  await confirmDelete([["a.pdf", "Pages 2 on disk"]]);
  await waitInPage(
    app,
    `return document.querySelector(".file-list small")?.textContent === "2 pages"`,
  );
  await qpdfCheck(aPath);
  assert.deepEqual(await pageTexts(aPath), ["alpha page 1", "alpha page 3"]);
  assert.deepEqual(await rowSummary(), [
    ["a.pdf", "2 pages", "2"],
    ["b.pdf", "2 pages", "1-2"],
  ]);

  await setTicked("a.pdf", false);
  await setTicked("b.pdf", true);
  await confirmDelete([["b.pdf", "Entire file on disk"]]);
  await waitForFile(bPath, false);
  assert.deepEqual(
    (await rows(app)).map((row) => row.name),
    ["a.pdf"],
  );
  assert.equal(await text(app, ".folder-status"), "1 PDF indexed");
  assert.equal(await exists(aPath), true);
});

test("a skipped password and a damaged PDF in a folder say in plain words what is wrong", async () => {
  const badFolder = path.join(path.dirname(folder), "Broken");
  await fs.mkdir(badFolder);
  const encrypted = await makeEncryptedPdf(badFolder);
  const damaged = new TextEncoder().encode("%PDF-1.7\n1 0 obj\n<< /Type /Catalog\nbroken");
  await fs.writeFile(path.join(badFolder, "1-locked.pdf"), encrypted);
  await fs.writeFile(path.join(badFolder, "2-damaged.pdf"), damaged);
  const lockedMessage =
    "1-locked.pdf was skipped: it needs its password. Select it again to type the password.";
  const damagedMessage = "2-damaged.pdf is damaged or is not a PDF; Palvix cannot read it.";

  await clearList(app);
  assert.equal(await text(app, ".folder-status"), "0 PDFs indexed");
  await app.answerDialogs(badFolder);
  await button("Select folder").click();
  await waitForText(app, "#password-title", "1-locked.pdf is protected by a password");
  await driver
    .findElement(By.xpath(`//form[contains(@class,"password-modal")]//button[text()="Skip"]`))
    .click();
  await waitForText(app, ".file-error", lockedMessage);
  await waitForText(app, ".content-pane h1", "No PDF selected");
  const [locked] = await rows(app);
  assert.deepEqual(
    [locked.name, locked.detail, locked.pages, locked.className],
    ["1-locked.pdf", `${Math.max(1, Math.round(encrypted.byteLength / 1024))} KB`, "", "is-active"],
  );

  await selectRow("2-damaged.pdf");
  await waitForText(app, ".file-error", damagedMessage);
  await waitForText(app, ".content-pane h1", "No PDF selected");
});

test("Check for updates with the update server unreachable says why it could not check", async () => {
  const errorLine = await text(app, ".file-error");
  const gear = await driver.findElement(By.css(".settings-btn"));
  await gear.click();
  // Every text the update section shows, in order: the check may end before a poll sees it.
  await driver.executeScript(`
    const seen = (window.__updateTexts = []);
    new MutationObserver(() => {
      const shown = document.querySelector(".update-section")?.textContent;
      if (shown && seen.at(-1) !== shown) seen.push(shown);
    }).observe(document.querySelector(".settings-row"),
      { subtree: true, childList: true, characterData: true });`);
  await driver.findElement(By.css(".update-check-btn")).click();
  // The check keeps running while the card is closed; reopened, the card shows its result.
  await gear.click();
  await new Promise((r) => setTimeout(r, 500));
  await gear.click();
  await waitInPage(
    app,
    `return document.querySelector(".update-check-btn")?.textContent === "Check again"`,
    60000,
  );
  const failure = /^Could not check for updates: the update server could not be reached \(.+\)$/;
  assert.match(await text(app, ".update-message"), failure);
  assert.deepEqual(
    await driver.executeScript(
      `return [...document.querySelector(".update-section").children].map((e) => e.className)`,
    ),
    ["update-message", "update-check-btn"],
  );
  assert.match(await text(app, ".app-version"), /^Palvix \d+\.\d+\.\d+/);
  const seen = await driver.executeScript(`return window.__updateTexts`);
  assert.equal(seen[0], "Checking for updates...");
  assert.match(seen.at(-1).replace(/Check again$/, ""), failure);
  assert.equal(
    await text(app, ".file-error"),
    errorLine,
    "update failures never reach the file pane",
  );
});

test("a long list renders 200 rows at a time; search by folder name starts over at 200", async () => {
  const many = path.join(path.dirname(folder), "Many");
  await fs.mkdir(many);
  const bytes = await makePdf(1, "many");
  for (let n = 1; n <= 250; n++) {
    await fs.writeFile(path.join(many, `p${String(n).padStart(3, "0")}.pdf`), bytes);
  }
  await clearList(app);
  await app.answerDialogs(many);
  await button("Select folder").click();
  await waitForText(app, ".folder-status", "250 PDFs indexed");
  const shown = () =>
    driver.executeScript(`return {
      rows: document.querySelectorAll(".file-list li").length,
      more: document.querySelector(".load-more-files")?.textContent ?? null,
      matches: document.querySelector(".file-tools span").textContent,
    }`);
  assert.deepEqual(await shown(), { rows: 200, more: "Show 50 more", matches: "250 matches" });
  await driver.findElement(By.css(".load-more-files")).click();
  assert.deepEqual(await shown(), { rows: 250, more: null, matches: "250 matches" });

  await driver.findElement(By.css(".file-search")).sendKeys("MANY");
  await waitForText(app, ".file-tools span", "250 matches");
  assert.deepEqual(await shown(), { rows: 200, more: "Show 50 more", matches: "250 matches" });
});

test("a folder PDF too large for a request body loads, extracts and loses a page", async () => {
  // Over 64 KiB, its bytes come through the page extension's shared memory.
  const large = path.join(path.dirname(folder), "Large");
  await fs.mkdir(large);
  const file = path.join(large, "thick.pdf");
  await fs.writeFile(file, await makePdf(600, "thick"));
  assert.ok((await fs.stat(file)).size > 64 * 1024);
  await clearList(app);
  await app.answerDialogs(large);
  await button("Select folder").click();
  await waitForText(app, ".file-list li small", "600 pages");

  const saved = path.join(outputs, "thick-extract.pdf");
  await typePages("thick.pdf", "600,2");
  await app.answerDialogs(saved);
  await actionButton("Extract/Concat").click();
  await waitForFile(saved);
  assert.deepEqual(await pageTexts(saved), ["thick page 600", "thick page 2"]);

  await typePages("thick.pdf", "1");
  await confirmDelete([["thick.pdf", "Pages 1 on disk"]]);
  await waitForText(app, ".file-list li small", "599 pages");
  const left = await pageTexts(file);
  assert.deepEqual([left.length, left[0], left.at(-1)], [599, "thick page 2", "thick page 600"]);
});

test("after a PDF of tens of megabytes, the next operations still run", async () => {
  // The PDF worker that parsed it is retired, and the next operation starts a fresh one.
  const heavy = path.join(path.dirname(folder), "Heavy");
  await fs.mkdir(heavy);
  await fs.writeFile(
    path.join(heavy, "heavy.pdf"),
    await makePdf(2, "heavy", { fillerBytes: 20 * 1024 * 1024 }),
  );
  await clearList(app);
  await app.answerDialogs(heavy);
  await button("Select folder").click();
  await waitForText(app, ".file-list li small", "2 pages", 60000);

  for (const [name, pages, texts] of [
    ["heavy-1.pdf", "2,1", ["heavy page 2", "heavy page 1"]],
    ["heavy-2.pdf", "1", ["heavy page 1"]],
  ]) {
    const saved = path.join(outputs, name);
    await typePages("heavy.pdf", pages);
    await app.answerDialogs(saved);
    await actionButton("Extract/Concat").click();
    await waitForFile(saved, true, 60000);
    assert.deepEqual(await pageTexts(saved), texts, name);
  }
});

test("a huge file and a FIFO in a folder are refused by name; the list stays usable", async () => {
  const special = path.join(path.dirname(folder), "Special");
  await fs.mkdir(special);
  // Sparse: 100 GB long, no disk used. It is listed first and loads automatically.
  await fs.writeFile(path.join(special, "a-big.pdf"), "");
  await fs.truncate(path.join(special, "a-big.pdf"), 100 * 1024 ** 3);
  await fs.writeFile(path.join(special, "b-fifo.pdf"), await makePdf(1, "fifo"));
  await fs.writeFile(path.join(special, "c-fine.pdf"), await makePdf(2, "fine"));

  await clearList(app);
  await app.answerDialogs(special);
  await button("Select folder").click();
  await waitForText(app, ".file-error", "a-big.pdf is too large to open (100.0 GB).");
  await waitForText(app, ".folder-status", "3 PDFs indexed");

  // Swapped for a FIFO with no writer after it was listed: opening it must not hang the host.
  await fs.rm(path.join(special, "b-fifo.pdf"));
  execFileSync("mkfifo", [path.join(special, "b-fifo.pdf")]);
  await selectRow("b-fifo.pdf");
  await waitForText(app, ".file-error", "b-fifo.pdf is not a regular file.");

  await selectRow("c-fine.pdf");
  await waitForText(app, ".preview-header h1", "c-fine.pdf");
  await waitForText(app, ".file-list li:last-child small", "2 pages");
  assert.deepEqual(
    (await rows(app)).map((row) => row.name),
    ["a-big.pdf", "b-fifo.pdf", "c-fine.pdf"],
  );
});

test("Delete never writes over or removes a file that changed on disk since it was loaded", async () => {
  const changing = path.join(path.dirname(folder), "Changing");
  await fs.mkdir(changing);
  const older = await makePdf(4, "older");
  const newer = await makePdf(6, "newer");
  // Each case: when the other program acts, what it does, the pages to delete.
  const cases = [
    ["c1.pdf", "before Delete", "replace", "1", "Pages 1 on disk"],
    ["c2.pdf", "with the dialog open", "replace", "1", "Pages 1 on disk"],
    ["c3.pdf", "with the dialog open", "replace", "1-4", "Entire file on disk"],
    ["c4.pdf", "before Delete", "remove", "1", "Pages 1 on disk"],
  ];
  for (const [name] of cases) await fs.writeFile(path.join(changing, name), older);
  await clearList(app);
  await app.answerDialogs(changing);
  await button("Select folder").click();
  await waitForText(app, ".folder-status", "4 PDFs indexed");

  const otherProgram = async (file, action) => {
    if (action === "remove") return fs.rm(file);
    // Written beside and renamed over, as editors save.
    await fs.writeFile(`${file}.new`, newer);
    await fs.rename(`${file}.new`, file);
  };
  for (const [name, when, action, pages, line] of cases) {
    const file = path.join(changing, name);
    for (const [other] of cases) await setTicked(other, other === name);
    // Loaded now: made active, its pages counted from the file as it is at this moment.
    await selectRow(name);
    await waitForText(app, ".preview-header h1", name);
    await waitInPage(
      app,
      `return [...document.querySelectorAll(".file-list li")].some((li) =>
         li.querySelector("strong").textContent === arguments[0] &&
         li.querySelector("small").textContent === "4 pages")`,
      20000,
      name,
    );
    await typePages(name, pages);
    const listed = await rowSummary();
    if (when === "before Delete") await otherProgram(file, action);

    await actionButton("Delete").click();
    const shown = await waitInPage(
      app,
      `const items = document.querySelectorAll(".delete-preview-list li");
       return items.length > 0 && [...items].map((li) => li.querySelector("span").textContent);`,
    );
    assert.deepEqual(shown, [line], name);
    if (when === "with the dialog open") await otherProgram(file, action);
    await driver.findElement(By.css(".danger-action")).click();

    await waitForText(
      app,
      ".file-error",
      `${name} changed on disk since it was loaded. Refresh the list and try again.`,
    );
    await driver.findElement(By.css(".secondary-action")).click();
    await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);
    assert.deepEqual(await rowSummary(), listed, `${name}: the list is left as it was`);
    if (action === "remove") {
      assert.equal(await exists(file), false, `${name} must not be re-created`);
    } else {
      assert.deepEqual(await fs.readFile(file), Buffer.from(newer), `${name} must survive`);
    }
  }
  assert.deepEqual((await fs.readdir(changing)).sort(), ["c1.pdf", "c2.pdf", "c3.pdf"]);
});

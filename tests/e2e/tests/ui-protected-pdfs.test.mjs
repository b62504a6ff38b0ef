// PDFs as people have them, through the real window: encrypted ones open (asking for the
// password only where there is one), a damaged one is read, Extract/Concat writes their pages
// unencrypted, and a file without readable pages settles its row after one read.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { PDFDocument } from "pdf-lib";
import { By, launchWithWorkFolders, quitAndRemove } from "../harness/app.mjs";
import {
  controls,
  pageTexts,
  qpdfCheck,
  rows,
  text,
  waitForFile,
  waitForText,
  waitInPage,
  clearList,
  makePdf,
} from "../harness/ui.mjs";
import { importUiTesting } from "../harness/uiTesting.mjs";

const run = promisify(execFile);
const { PROTECTED_CASES, makeTextPdf, USER_PASSWORD } = await importUiTesting("protectedPdfs.ts");

let app;
let driver;
let root;
let folder;
let outputs;
const { button, actionButton, selectRow, typePages } = controls(() => driver);

// Each listed file: the case of the shared table it is made from.
const listed = {
  "1-restricted.pdf": "restricted-aes256.pdf",
  "2-broken-xref.pdf": "broken-xref.pdf",
  "3-password.pdf": "password-aes256.pdf",
};

before(async () => {
  ({ app, driver, root, folder, outputs } = await launchWithWorkFolders("Protected"));
  const base = await makeTextPdf();
  for (const [name, caseName] of Object.entries(listed)) {
    const entry = PROTECTED_CASES.find((c) => c.name === caseName);
    await fs.writeFile(path.join(folder, name), await entry.make(base));
  }
  // The files are what they claim: qpdf reads the damaged one, and asks for the password.
  await qpdfCheck(path.join(folder, "2-broken-xref.pdf")).catch((failure) => {
    if (failure.code !== 3) throw failure;
  });
  await assert.rejects(run("qpdf", ["--check", path.join(folder, "3-password.pdf")]));
  // Counts the page's bridge calls that name a file, by command; a read of a file starts at 0.
  await driver.executeScript(`
    const internals = window.__PALVIX_INTERNALS__;
    const invoke = internals.invoke;
    window.__fileCalls = [];
    internals.invoke = function (cmd, payload, options) {
      if (payload && typeof payload.path === "string") {
        window.__fileCalls.push({ cmd, path: payload.path, offset: payload.offset });
      }
      return invoke.call(this, cmd, payload, options);
    };`);
});
after(() => quitAndRemove(app, root, outputs));

const waitForRowDetail = (name, detail, timeoutMs = 30000) =>
  waitInPage(
    app,
    `return [...document.querySelectorAll(".file-list li")].some((li) =>
       li.querySelector("strong").textContent === arguments[0] &&
       li.querySelector("small").textContent === arguments[1])`,
    timeoutMs,
    name,
    detail,
  );
const noPrompt = async () =>
  driver.executeScript(`return document.querySelector(".password-modal") === null`);
/** How many times the page started reading `file` from the host. */
const readsOf = (file) =>
  driver.executeScript(
    `return window.__fileCalls.filter((c) =>
       c.path === arguments[0] && c.cmd === "read_pdf_chunk" && c.offset === 0).length`,
    file,
  );
const callsOf = (file) =>
  driver.executeScript(
    `return window.__fileCalls.filter((c) => c.path === arguments[0]).length`,
    file,
  );

async function answerPassword(password) {
  const field = await driver.findElement(By.css(".password-modal .password-input"));
  await field.clear();
  await field.sendKeys(password);
  await driver
    .findElement(By.xpath(`//form[contains(@class,"password-modal")]//button[text()="Open"]`))
    .click();
}

test("a folder of protected and damaged PDFs: only the one with a password asks for it", async () => {
  await app.answerDialogs(folder);
  await button("Select folder").click();
  await waitForText(app, ".folder-status", "3 PDFs indexed");

  // Owner restrictions only, and a broken cross-reference table: they open silently.
  await waitForRowDetail("1-restricted.pdf", "4 pages");
  assert.equal(await noPrompt(), true);
  await selectRow("2-broken-xref.pdf");
  await waitForRowDetail("2-broken-xref.pdf", "4 pages");
  assert.equal(await noPrompt(), true);
  assert.equal(await text(app, ".file-error"), null);

  await selectRow("3-password.pdf");
  await waitForText(app, "#password-title", "3-password.pdf is protected by a password");
  assert.equal(
    await text(app, "#password-text"),
    "Type its password to open it, or skip the file.",
  );
  assert.deepEqual(
    await driver.executeScript(
      `return [...document.querySelectorAll(".password-modal button")].map((b) => b.textContent)`,
    ),
    ["Skip", "Open"],
  );
  await answerPassword("not the password");
  await waitForText(
    app,
    "#password-text",
    "That password is wrong. Type it again, or skip the file.",
  );
  assert.equal(await text(app, "#password-title"), "3-password.pdf is protected by a password");
  assert.equal(
    await driver.executeScript(`return document.querySelector(".password-input").value`),
    "",
  );
  await answerPassword(USER_PASSWORD);
  await waitForRowDetail("3-password.pdf", "4 pages");
  await waitInPage(app, `return document.querySelector(".password-modal") === null`);
  assert.deepEqual(
    (await rows(app)).map((row) => [row.name, row.detail, row.pages]),
    [
      ["1-restricted.pdf", "4 pages", "1-4"],
      ["2-broken-xref.pdf", "4 pages", "1-4"],
      ["3-password.pdf", "4 pages", "1-4"],
    ],
  );
  assert.equal(await text(app, ".file-error"), null);
  await waitForText(app, ".preview-header h1", "3-password.pdf");
});

test("Extract/Concat over them saves the chosen pages, unencrypted, and says so", async () => {
  const saved = path.join(outputs, "joined.pdf");
  await typePages("1-restricted.pdf", "2");
  await typePages("2-broken-xref.pdf", "3");
  await typePages("3-password.pdf", "4,1");
  await app.answerDialogs(saved);
  await actionButton("Extract/Concat").click();
  await waitForText(
    app,
    ".action-status",
    "Extract/Concat: 4 pages saved to joined.pdf. Pages from encrypted files were saved without encryption.",
    60000,
  );
  await waitForFile(saved);
  await qpdfCheck(saved);
  assert.deepEqual(await pageTexts(saved), [
    "Palvix page 2",
    "Palvix page 3",
    "Palvix page 4",
    "Palvix page 1",
  ]);
  const { stdout } = await run("qpdf", ["--show-encryption", saved]);
  assert.match(stdout, /^File is not encrypted/);
  assert.equal(await noPrompt(), true, "the password typed before is used again");
});

test("a file without readable pages settles its row after one read", async () => {
  const loop = path.join(path.dirname(folder), "Loop");
  await fs.mkdir(loop);
  // A page tree with no pages in it, and a file that is not a PDF at all.
  const empty = path.join(loop, "1-no-pages.pdf");
  await fs.writeFile(empty, await (await PDFDocument.create()).save({ addDefaultPage: false }));
  const garbage = path.join(loop, "2-garbage.pdf");
  await fs.writeFile(garbage, "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\nbroken");
  await fs.writeFile(path.join(loop, "3-fine.pdf"), await makePdf(2, "fine"));
  const sizeText = async (file) =>
    `${Math.max(1, Math.round((await fs.stat(file)).size / 1024))} KB`;

  await clearList(app);
  await app.answerDialogs(loop);
  await button("Select folder").click();
  await waitForText(app, ".folder-status", "3 PDFs indexed");
  await waitForText(
    app,
    ".file-error",
    "1-no-pages.pdf has no pages that Palvix can read; it may be damaged.",
  );
  await waitForRowDetail("1-no-pages.pdf", await sizeText(empty));

  await selectRow("2-garbage.pdf");
  await waitForText(
    app,
    ".file-error",
    "2-garbage.pdf is damaged or is not a PDF; Palvix cannot read it.",
  );
  await waitForRowDetail("2-garbage.pdf", await sizeText(garbage));

  // Another row's load ends after both settled: neither was read again meanwhile.
  const callsBefore = [await callsOf(empty), await callsOf(garbage)];
  await selectRow("3-fine.pdf");
  await waitForRowDetail("3-fine.pdf", "2 pages");
  await waitForText(app, ".preview-header h1", "3-fine.pdf");
  assert.deepEqual([await readsOf(empty), await readsOf(garbage)], [1, 1]);
  // The engine's own text goes to the host's log for bug reports, never to the screen.
  const logged = /^palvix: the PDF engine failed on 2-garbage\.pdf: .+/m;
  const deadline = Date.now() + 20000;
  while (!logged.test(app.output.join(""))) {
    assert.ok(Date.now() < deadline, "the engine's failure was not logged");
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.deepEqual([await callsOf(empty), await callsOf(garbage)], callsBefore);
  assert.deepEqual(
    (await rows(app)).map((row) => [row.name, row.detail]),
    [
      ["1-no-pages.pdf", await sizeText(empty)],
      ["2-garbage.pdf", await sizeText(garbage)],
      ["3-fine.pdf", "2 pages"],
    ],
  );
});

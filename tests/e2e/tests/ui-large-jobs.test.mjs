// Jobs over large files in the real window: documents stream from disk through the PDF worker
// to the output file, the action bar tells how far a long job is, the preview of a file on disk
// comes from the host, and a file too large to open is named as such.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { By, launchWithScratchFolder, quitAndRemove } from "../harness/app.mjs";
import {
  clearList,
  controls,
  exists,
  makePdf,
  pageTexts,
  qpdfCheck,
  rows,
  text,
  waitForFile,
  waitForText,
  waitInPage,
} from "../harness/ui.mjs";

let app;
let driver;
let root;
const { button, actionButton } = controls(() => driver);

before(async () => ({ app, driver, root } = await launchWithScratchFolder()));
after(() => quitAndRemove(app, root));

async function showFolder(name, files) {
  const folder = path.join(root, name);
  await fs.mkdir(folder);
  for (const [file, bytes] of files) await fs.writeFile(path.join(folder, file), bytes);
  await clearList(app);
  await app.answerDialogs(folder);
  await button("Select folder").click();
  return folder;
}

test("Extract/Concat of large files: progress while it runs, the result, every page in order", async () => {
  // Five files of about 50 MB, each page carrying 24 MB that every copy of it carries too.
  const files = [];
  for (let n = 1; n <= 5; n++) {
    files.push([`big-${n}.pdf`, await makePdf(2, `big${n}`, { fillerBytes: 24 * 1024 * 1024 })]);
  }
  await showFolder("Big", files);
  await waitForText(app, ".file-list li small", "2 pages", 60000);
  const input = await driver.findElement(
    By.xpath(
      `//ul[@class="file-list"]/li[.//strong[text()="big-3.pdf"]]//input[@class="page-input"]`,
    ),
  );
  await input.sendKeys("2,1");

  const saved = path.join(root, "joined.pdf");
  await app.answerDialogs(saved);
  await actionButton("Extract/Concat").click();
  // While it runs: how far it is in pages and files, and neither button takes a second job;
  // Cancel can stop it.
  const running = await waitInPage(
    app,
    `const status = document.querySelector(".action-status")?.textContent ?? "";
     return /^Extract\\/Concat: [0-9]+ of 10 pages, file [1-5] of 5$/.test(status) &&
       [...document.querySelectorAll(".action-bar button")].map((b) => [b.textContent, b.disabled]);`,
    120000,
  );
  assert.deepEqual(running, [
    ["Cancel", false],
    ["Delete", true],
    ["Extract/Concat", true],
  ]);
  // Read in full: the line wraps rather than being cut off.
  assert.equal(
    await driver.executeScript(
      `const status = document.querySelector(".action-status");
       return status.scrollWidth <= status.clientWidth && getComputedStyle(status).whiteSpace;`,
    ),
    "normal",
  );
  await waitForText(app, ".action-status", "Extract/Concat: 10 pages saved to joined.pdf.", 120000);
  assert.deepEqual(
    await driver.executeScript(
      `return [...document.querySelectorAll(".action-bar button")].map((b) => [b.textContent, b.disabled])`,
    ),
    [
      ["Show in folder", false],
      ["Open", false],
      ["Delete", false],
      ["Extract/Concat", false],
    ],
  );
  await waitForFile(saved);
  await qpdfCheck(saved);
  assert.deepEqual(await pageTexts(saved), [
    "big1 page 1",
    "big1 page 2",
    "big2 page 1",
    "big2 page 2",
    "big3 page 2",
    "big3 page 1",
    "big4 page 1",
    "big4 page 2",
    "big5 page 1",
    "big5 page 2",
  ]);
  // Every entry was read for the job: its pages are known, its bytes are not kept.
  assert.deepEqual(
    (await rows(app)).map((row) => row.detail),
    ["2 pages", "2 pages", "2 pages", "2 pages", "2 pages"],
  );
  assert.deepEqual(await driver.findElements(By.css(".file-error")), []);
});

test("Cancel during a long job stops it with nothing on disk", async () => {
  // The list of the test before: five files of about 50 MB, now loaded.
  const target = path.join(root, "cancelled.pdf");
  const before = await fs.readdir(root);
  await app.answerDialogs(target);
  await actionButton("Extract/Concat").click();
  await waitInPage(
    app,
    `return /pages, file [1-5] of 5$/.test(document.querySelector(".action-status")?.textContent ?? "")`,
    120000,
  );
  await button("Cancel").click();
  await waitForText(
    app,
    ".action-status",
    "Extract/Concat cancelled; nothing was written.",
    120000,
  );
  assert.equal(await exists(target), false);
  assert.deepEqual(await fs.readdir(root), before);
  assert.deepEqual(await driver.findElements(By.css(".file-error")), []);
});

test("the preview of a file on disk comes from the file through the host, not from the page", async () => {
  const folder = await showFolder("Shown", [["shown.pdf", await makePdf(3, "shown")]]);
  const file = path.join(folder, "shown.pdf");
  const src = await waitInPage(
    app,
    `return document.querySelector("iframe.pdf-preview")?.getAttribute("src");`,
  );
  assert.match(src, /^palvix-pdf:\/\/[0-9a-f]{32}\/shown\.pdf$/);
  const served = await app.inPage(
    `const response = await fetch(args[0]);
     done([response.status, [...new Uint8Array(await response.arrayBuffer())]]);`,
    src,
  );
  assert.equal(served[0], 200);
  assert.deepEqual(Buffer.from(served[1]), await fs.readFile(file));

  // Another file under that name is not shown under the old URL; a guessed URL shows nothing.
  await fs.writeFile(file, await makePdf(1, "other"));
  const after = await app.inPage(
    `const answers = [];
     for (const url of args) {
       const response = await fetch(url);
       answers.push([response.status, await response.text()]);
     }
     done(answers);`,
    src,
    src.replace(/[0-9a-f]{32}/, "0".repeat(32)),
  );
  assert.deepEqual(after, [
    [409, "shown.pdf changed on disk since it was loaded. Refresh the list and try again."],
    [404, "This preview is no longer available."],
  ]);
});

test("a file too large to open is named with its size; the list stays usable", async () => {
  const folder = path.join(root, "Huge");
  await fs.mkdir(folder);
  // Sparse: 4.4 GB on paper, nothing on disk.
  const handle = await fs.open(path.join(folder, "big.pdf"), "w");
  await handle.truncate(4.4e9);
  await handle.close();
  await fs.writeFile(path.join(folder, "small.pdf"), await makePdf(1, "small"));
  await clearList(app);
  await app.answerDialogs(folder);
  await button("Select folder").click();
  await waitForText(app, ".file-error", "big.pdf is too large to open (4.1 GB).", 60000);

  await driver
    .findElement(
      By.xpath(
        `//ul[@class="file-list"]/li[.//strong[text()="small.pdf"]]//button[@class="file-select"]`,
      ),
    )
    .click();
  await waitForText(app, ".preview-header h1", "small.pdf");
  await waitForText(app, ".file-list li:nth-child(2) small", "1 pages");
});

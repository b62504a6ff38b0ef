// Delete goes through the desktop Trash and can be taken back: whole files and the old versions
// of rewritten ones come back byte for byte. A disk without a Trash is said before anything
// happens.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs/promises";
import path from "node:path";
import { launchApp, By } from "../harness/app.mjs";
import {
  clearList,
  controls,
  exists,
  makePdf,
  pageTexts,
  tempDir,
  waitForFile,
  waitForText,
  waitInPage,
} from "../harness/ui.mjs";

let app;
let driver;
let root;
let dataHome;
const { button, actionButton, typePages } = controls(() => driver);

before(async () => {
  root = await tempDir("palvix-trash-");
  // The home Trash lives under the data folder: the test's own, not the user's.
  dataHome = path.join(root, "data");
  await fs.mkdir(dataHome);
  app = await launchApp({ env: { XDG_DATA_HOME: dataHome } });
  driver = app.driver;
});
after(async () => {
  await app?.quit();
  if (root) await fs.rm(root, { recursive: true, force: true });
});

async function selectFolder(folder, count) {
  await app.answerDialogs(folder);
  await button("Select folder").click();
  await waitInPage(app, `return document.querySelectorAll(".file-list li").length === ${count}`);
}

/** Opens the confirmation and answers its lines: [name, red text, warning or null]. */
async function openConfirmation() {
  await actionButton("Delete").click();
  return waitInPage(
    app,
    `const items = document.querySelectorAll(".delete-preview-list li");
     return items.length > 0 && [...items].map((li) => [li.querySelector("strong").textContent,
       li.querySelector("span").textContent,
       li.querySelector(".delete-no-trash")?.textContent ?? null]);`,
  );
}

test("Delete then Undo gives back byte-identical files, whole and rewritten", async () => {
  const folder = path.join(root, "Reports");
  await fs.mkdir(folder);
  const whole = path.join(folder, "whole.pdf");
  const part = path.join(folder, "part.pdf");
  await fs.writeFile(whole, await makePdf(3, "whole"));
  await fs.writeFile(part, await makePdf(4, "part"));
  const original = { whole: await fs.readFile(whole), part: await fs.readFile(part) };
  await selectFolder(folder, 2);
  await typePages("part.pdf", "2");

  assert.deepEqual(await openConfirmation(), [
    ["part.pdf", "Pages 2 on disk", null],
    ["whole.pdf", "Entire file on disk", null],
  ]);
  await driver.findElement(By.css(".danger-action")).click();
  await waitForText(
    app,
    ".action-status",
    "Deleted 4 pages from 2 files; the old versions are in the Trash.",
  );
  assert.equal(await exists(whole), false);
  assert.deepEqual(await pageTexts(part), ["part page 1", "part page 3", "part page 4"]);

  // Both old versions are in the Trash under their own names, recorded as from their places.
  const trash = path.join(dataHome, "Trash");
  assert.deepEqual((await fs.readdir(path.join(trash, "files"))).sort(), ["part.pdf", "whole.pdf"]);
  assert.deepEqual(await fs.readFile(path.join(trash, "files", "part.pdf")), original.part);
  const info = await fs.readFile(path.join(trash, "info", "part.pdf.trashinfo"), "utf8");
  assert.match(info, new RegExp(`^Path=${encodeURI(part)}$`, "m"));

  await button("Undo").click();
  await waitForFile(whole);
  await waitInPage(
    app,
    `return [...document.querySelectorAll(".file-list li strong")].map((s) => s.textContent)
       .join() === "part.pdf,whole.pdf"`,
  );
  assert.deepEqual(await fs.readFile(whole), original.whole);
  assert.deepEqual(await fs.readFile(part), original.part);
  assert.deepEqual(await fs.readdir(path.join(trash, "files")), []);
  assert.deepEqual(await fs.readdir(path.join(trash, "info")), []);
  await waitInPage(
    app,
    `return ![...document.querySelectorAll("button")].some((b) => b.textContent === "Undo")`,
  );
  await clearList(app);
});

test("a file on a disk without a Trash is said to go for good before anything happens", async (t) => {
  const mount = path.join(root, "ram");
  await fs.mkdir(mount);
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=8m", "tmpfs", mount], { stdio: "ignore" });
  } catch {
    t.skip("mounting a tmpfs needs root");
    return;
  }
  t.after(() => execFileSync("umount", ["-l", mount]));
  const file = path.join(mount, "scan.pdf");
  await fs.writeFile(file, await makePdf(2, "scan"));
  await selectFolder(mount, 1);

  const warning = "scan.pdf cannot be moved to the Trash; it will be deleted permanently.";
  assert.deepEqual(await openConfirmation(), [["scan.pdf", "Entire file on disk", warning]]);
  await button("Cancel").click();
  await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);
  assert.equal(await exists(file), true);

  assert.deepEqual(await openConfirmation(), [["scan.pdf", "Entire file on disk", warning]]);
  await driver.findElement(By.css(".danger-action")).click();
  await waitForText(
    app,
    ".action-status",
    "Deleted 2 pages from 1 file; 1 file was deleted permanently.",
  );
  assert.equal(await exists(file), false);
  assert.equal(
    await driver.executeScript(
      `return [...document.querySelectorAll("button")].some((b) => b.textContent === "Undo")`,
    ),
    false,
  );
  await clearList(app);
});

// What a job checks before it asks anything, and rows moved by keyboard: a wrong selection on a
// file not read yet stops Extract/Concat before the save dialog, with its row marked; Alt+Down
// moves a row and says so to screen readers.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { By, launchWithScratchFolder, quitAndRemove } from "../harness/app.mjs";
import { clearList, controls, makePdf, rows, waitForText, waitInPage } from "../harness/ui.mjs";

let app;
let driver;
let root;
const { button, actionButton } = controls(() => driver);

before(async () => ({ app, driver, root } = await launchWithScratchFolder()));
after(() => quitAndRemove(app, root));

const pageInput = (name) =>
  driver.findElement(
    By.xpath(
      `//ul[@class="file-list"]/li[.//strong[text()="${name}"]]//input[@class="page-input"]`,
    ),
  );

async function showFolder(name, files) {
  const folder = path.join(root, name);
  await fs.mkdir(folder);
  for (const [file, pages] of files) {
    await fs.writeFile(path.join(folder, file), await makePdf(pages, file));
  }
  await clearList(app);
  await app.answerDialogs(folder);
  await button("Select folder").click();
  await waitInPage(
    app,
    `return document.querySelectorAll(".file-list li").length === ${files.length}`,
  );
}

test("a bad selection on a file not read yet stops Extract/Concat before the save dialog", async () => {
  await showFolder("Checks", [
    ["a.pdf", 2],
    ["b.pdf", 3],
    ["c.pdf", 4],
  ]);
  // Only the first row is loaded (it is the active one); c.pdf has not been read.
  await (await pageInput("c.pdf")).sendKeys("45-50");
  await app.answerDialogs(path.join(root, "never.pdf"));
  const asked = (await app.dialogRequests()).length;
  await actionButton("Extract/Concat").click();

  await waitForText(app, ".file-error", "Page 45 is outside 1-4.");
  const marked = await waitInPage(
    app,
    `return [...document.querySelectorAll(".file-list li.is-invalid")].map((li) =>
       [li.querySelector("strong").textContent,
        li.querySelector(".page-input").getAttribute("aria-invalid"),
        getComputedStyle(li).borderTopColor]);`,
  );
  assert.deepEqual(marked, [["c.pdf", "true", "rgb(185, 28, 28)"]]);
  assert.deepEqual((await app.dialogRequests()).slice(asked), [], "no save dialog was shown");
  assert.equal(
    (await rows(app)).find((row) => row.name === "c.pdf").detail,
    "4 pages",
    "the file was counted before the dialog",
  );

  // Editing the row takes the mark away.
  await (await pageInput("c.pdf")).sendKeys(Key.BACK_SPACE);
  await waitInPage(app, `return !document.querySelector(".file-list li.is-invalid")`);
});

test("Alt+Down moves a row and says where to screen readers", async () => {
  await showFolder("Order", [
    ["one.pdf", 1],
    ["two.pdf", 1],
    ["three.pdf", 1],
  ]);
  const order = async () => (await rows(app)).map((row) => row.name);
  assert.deepEqual(await order(), ["one.pdf", "three.pdf", "two.pdf"]);

  await (await pageInput("one.pdf")).click();
  await driver.actions().keyDown(Key.ALT).sendKeys(Key.ARROW_DOWN).keyUp(Key.ALT).perform();
  await waitInPage(
    app,
    `return [...document.querySelectorAll(".file-list li strong")].map((s) => s.textContent)
       .join() === "three.pdf,one.pdf,two.pdf"`,
  );
  await waitForText(app, ".row-announcement", "Moved one.pdf to position 2 of 3.");
  assert.equal(
    await driver.executeScript(
      `return document.querySelector(".row-announcement").getAttribute("role")`,
    ),
    "status",
  );
  // The focus stays with the moved row, so the keys can go on moving it.
  assert.equal(
    await driver.executeScript(`return document.activeElement.getAttribute("aria-label")`),
    "Pages from one.pdf",
  );
});

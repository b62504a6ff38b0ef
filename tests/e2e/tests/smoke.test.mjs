// The smoke set, run under X11 with the rest and again under a headless Wayland compositor
// (tests/e2e/run): the window opens, the page loads, files are added and Extract/Concat writes
// its output.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { launchApp } from "../harness/app.mjs";
import {
  chooseFiles,
  controls,
  makePdf,
  pageTexts,
  removeFolders,
  rows,
  tempDir,
  waitForFile,
  waitInPage,
} from "../harness/ui.mjs";

const display = process.env.WAYLAND_DISPLAY && !process.env.DISPLAY ? "Wayland" : "X11";
let dir;
after(async () => {
  await removeFolders(dir);
});

test(`smoke under ${display}: open, load, add files, Extract/Concat`, async () => {
  dir = await tempDir("palvix-smoke-");
  const onDisk = path.join(dir, "on disk.pdf");
  await fs.writeFile(onDisk, await makePdf(2, "disk"));
  const app = await launchApp({ args: [onDisk] });
  try {
    const driver = app.driver;
    const { actionButton } = controls(() => driver);
    assert.equal(await driver.getTitle(), "Palvix");
    await waitInPage(
      app,
      `return document.querySelector(".file-list small")?.textContent === "2 pages"`,
    );
    await chooseFiles(app, [{ name: "chosen.pdf", bytes: await makePdf(1, "chosen") }]);
    await waitInPage(app, `return document.querySelectorAll(".file-list li").length === 2`);
    assert.deepEqual(
      (await rows(app)).map((row) => [row.name, row.detail]),
      [
        ["on disk.pdf", "2 pages"],
        ["chosen.pdf", "1 pages"],
      ],
    );

    const output = path.join(dir, "out.pdf");
    await app.answerDialogs(output);
    await actionButton("Extract/Concat").click();
    await waitForFile(output);
    await waitInPage(app, `return !document.querySelector(".file-error")`);
    assert.deepEqual(await pageTexts(output), ["disk page 1", "disk page 2", "chosen page 1"]);
  } finally {
    await app.quit();
  }
});

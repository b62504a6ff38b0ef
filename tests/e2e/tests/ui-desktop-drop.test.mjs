// A file dragged from another application (a GTK drag source offering text/uri-list) and dropped
// with the real pointer: on the drop zone it is added, elsewhere it is ignored.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { launchApp } from "../harness/app.mjs";
import { dragAndDrop, openDragSource, screenPoint } from "../harness/desktop_drag.mjs";
import { makePdf, removeFolders, rows, tempDir, waitInPage } from "../harness/ui.mjs";
import { findWindow } from "../harness/x11.mjs";

let app;
let windowId;
let dir;
before(async () => {
  app = await launchApp();
  windowId = await findWindow("Palvix");
  dir = await tempDir();
});
after(async () => {
  await app?.quit();
  await removeFolders(dir);
});

test("a PDF dropped from the desktop on the drop zone is added", async () => {
  const file = path.join(dir, "from desktop.pdf");
  await fs.writeFile(file, await makePdf(2, "desktop"));
  // Below the app's window, which opens at the screen's top-left corner.
  const source = await openDragSource(100, 860, [file]);
  try {
    let duringDrag;
    await dragAndDrop(source.center, await screenPoint(app, windowId, ".drop-zone span"), {
      beforeRelease: async () => {
        duringDrag = await app.driver.executeScript(
          `return document.querySelector(".drop-zone").className`,
        );
      },
    });
    assert.equal(duringDrag, "drop-zone is-dragging");
    await waitInPage(app, `return document.querySelectorAll(".file-list li").length === 1`);
    const [row] = await rows(app);
    assert.deepEqual(
      [row.name, row.detail, row.className],
      ["from desktop.pdf", "2 pages", "is-active"],
    );
    assert.equal(
      await app.driver.executeScript(`return document.querySelector(".drop-zone").className`),
      "drop-zone",
    );
  } finally {
    source.close();
  }
});

test("a PDF dropped elsewhere on the page is neither added nor opened", async () => {
  const file = path.join(dir, "elsewhere.pdf");
  await fs.writeFile(file, await makePdf(1, "elsewhere"));
  const source = await openDragSource(100, 860, [file]);
  try {
    await dragAndDrop(source.center, await screenPoint(app, windowId, ".preview-header h1"));
    await new Promise((r) => setTimeout(r, 1500));
    const after = await app.driver.executeScript(`return {
      href: location.href,
      rows: [...document.querySelectorAll(".file-list strong")].map((s) => s.textContent),
    }`);
    assert.deepEqual(after, { href: "palvix://localhost/", rows: ["from desktop.pdf"] });
  } finally {
    source.close();
  }
});

// Bookmarks, links, named destinations, page labels, form fields and document information
// through Extract/Concat and Delete in the window, on files written by qpdf, pdfunite and pdf-lib.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { By, launchWithWorkFolders, quitAndRemove } from "../harness/app.mjs";
import { controls, qpdfCheck, waitForFile, waitForText, waitInPage } from "../harness/ui.mjs";
import { makeStructuredPdf, readBack, rewrittenBy } from "../harness/structuredPdf.mjs";

let app;
let driver;
let root;
let folder;
let outputs;
const { button, actionButton, choose } = controls(() => driver);

before(async () => {
  ({ app, driver, root, folder, outputs } = await launchWithWorkFolders("Manuals"));
  const manual = await makeStructuredPdf(1, "tex");
  const guide = await makeStructuredPdf(2, "office");
  await fs.writeFile(path.join(folder, "1-manual.pdf"), await rewrittenBy("qpdf", manual));
  await fs.writeFile(path.join(folder, "2-guide.pdf"), guide);
  await fs.writeFile(
    path.join(folder, "3-merged.pdf"),
    await rewrittenBy("pdfunite", manual, guide),
  );
  await app.answerDialogs(folder);
  await button("Select folder").click();
  await waitForText(app, ".folder-status", "3 PDFs indexed");
});
after(() => quitAndRemove(app, root, outputs));

test("Extract/Concat gives each file a bookmark holding its own, and keeps links and names", async () => {
  const saved = path.join(outputs, "joined.pdf");
  await choose("1-manual.pdf", "3,1");
  await choose("2-guide.pdf", "2-4");
  await choose("3-merged.pdf", null);
  await app.answerDialogs(saved);
  await actionButton("Extract/Concat").click();
  await waitForFile(saved);

  const output = await readBack(new Uint8Array(await fs.readFile(saved)));
  assert.deepEqual(output.pages, [103, 101, 202, 203, 204]);
  assert.deepEqual(output.outline, [
    [
      "1-manual.pdf",
      1,
      [
        ["Intro", 2, [["Scope", 2]]],
        ["Body", 1],
        ["Site", null],
      ],
    ],
    [
      "2-guide.pdf",
      3,
      [
        ["Intro", 3, [["Terms", 3]]],
        ["Body", 4, [["Detail", 5]]],
        ["Site", null],
      ],
    ],
  ]);
  assert.deepEqual(output.links, [[2], [1], [5], [null], [null]]);
  assert.deepEqual(output.names, { "1/cover": 2, "2/terms": 3, "2/detail": 5 });
  assert.deepEqual(output.labels, ["1", "i", "ii", "1", "2"]);
  assert.equal(output.title, undefined);
});

test("Delete of page 1 keeps the outline, information, labels, links and form of the rest", async () => {
  const manual = path.join(folder, "1-manual.pdf");
  const merged = path.join(folder, "3-merged.pdf");
  await choose("1-manual.pdf", "1");
  await choose("2-guide.pdf", null);
  await choose("3-merged.pdf", "1");
  await actionButton("Delete").click();
  await waitInPage(app, `return document.querySelectorAll(".delete-preview-list li").length === 2`);
  await driver.findElement(By.css(".danger-action")).click();
  await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);
  await waitInPage(
    app,
    `return [...document.querySelectorAll(".file-list small")].map((s) => s.textContent).join()
       === "3 pages,4 pages,7 pages"`,
  );

  assert.deepEqual(await readBack(new Uint8Array(await fs.readFile(manual))), {
    pages: [102, 103, 104],
    title: "Manual 1",
    author: "Author 1",
    hasMetadata: true,
    hasViewerPreferences: true,
    opensAt: undefined,
    outline: [
      ["Intro", 1, [["Terms", 1]]],
      ["Body", 2, [["Detail", 3]]],
      ["Site", null],
    ],
    labels: ["ii", "1", "2"],
    names: { terms: 1, detail: 3 },
    links: [[3], [null], [null]],
    fields: { name: [2], note: [1] },
    annotationsOwned: true,
  });
  // pdfunite's merge loses its first page and stays a sound file.
  await qpdfCheck(merged);
  assert.deepEqual(
    (await readBack(new Uint8Array(await fs.readFile(merged)))).pages,
    [102, 103, 104, 201, 202, 203, 204],
  );
});

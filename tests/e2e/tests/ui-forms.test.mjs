// Filled forms through Extract/Concat, and Delete on a page tree that names a page twice, in the
// window on files picked from a folder.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { PDFDocument, PDFName } from "pdf-lib";
import { By, launchWithWorkFolders, quitAndRemove } from "../harness/app.mjs";
import { controls, pageTexts, waitForFile, waitForText, waitInPage } from "../harness/ui.mjs";
import { makeFilledForm, readForm, rewrittenBy } from "../harness/structuredPdf.mjs";

let app;
let driver;
let root;
let folder;
let outputs;
const { button, actionButton, choose } = controls(() => driver);

/** "repeat page 1", "repeat page 2", and a tree that lists them as 1, 2, 1. */
async function repeatedPagePdf() {
  const document = await PDFDocument.create();
  const { context } = document;
  const font = await document.embedFont("Helvetica");
  for (const n of [1, 2]) {
    const page = document.addPage([300, 400]);
    page.drawText(`repeat page ${n}`, { x: 30, y: 340, size: 18, font });
  }
  const tree = document.catalog.Pages();
  const kids = tree.Kids();
  tree.set(PDFName.of("Kids"), context.obj([kids.get(0), kids.get(1), kids.get(0)]));
  tree.set(PDFName.of("Count"), context.obj(3));
  return document.save();
}

before(async () => {
  ({ app, driver, root, folder, outputs } = await launchWithWorkFolders("Forms"));
  const first = { name: "abc", agree: true, colour: "green", city: "Oslo" };
  const second = { name: "xyz", agree: false, colour: "blue", city: "Bergen" };
  await fs.writeFile(path.join(folder, "1-form.pdf"), await makeFilledForm(first));
  await fs.writeFile(
    path.join(folder, "2-form.pdf"),
    await rewrittenBy("qpdf", await makeFilledForm(second, "Times-Roman")),
  );
  await fs.writeFile(path.join(folder, "3-repeated.pdf"), await repeatedPagePdf());
  await app.answerDialogs(folder);
  await button("Select folder").click();
  await waitForText(app, ".folder-status", "3 PDFs indexed");
});
after(() => quitAndRemove(app, root, outputs));

test("Extract/Concat keeps the values of two filled forms, their shared names renamed per file", async () => {
  const saved = path.join(outputs, "forms.pdf");
  await choose("1-form.pdf", "");
  await choose("2-form.pdf", "1");
  await choose("3-repeated.pdf", null);
  await app.answerDialogs(saved);
  await actionButton("Extract/Concat").click();
  await waitForFile(saved);

  const { fields, scripts } = await readForm(new Uint8Array(await fs.readFile(saved)));
  const values = Object.fromEntries(
    Object.entries(fields).map(([name, field]) => [name, [field.value, field.pages]]),
  );
  // 2-form.pdf's page 2, with its "address.city" and second "name" widget, was not chosen:
  // "address" is 1-form.pdf's alone and keeps its name.
  assert.deepEqual(values, {
    "1/name": ["abc", [1, 2]],
    "1/agree": ["Yes", [1]],
    "1/colour": ["green", [1]],
    "address.city": ["Oslo", [2]],
    "2/name": ["xyz", [3]],
    "2/agree": [null, [3]],
    "2/colour": ["blue", [3]],
  });
  assert.equal(scripts, false);
});

test("Delete of page 1 of a tree that names that page twice keeps the other two", async () => {
  const file = path.join(folder, "3-repeated.pdf");
  await choose("1-form.pdf", null);
  await choose("2-form.pdf", null);
  await choose("3-repeated.pdf", "1");
  await actionButton("Delete").click();
  await waitInPage(app, `return document.querySelectorAll(".delete-preview-list li").length === 1`);
  await driver.findElement(By.css(".danger-action")).click();
  await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);
  // Readers count three pages; one goes.
  await waitInPage(
    app,
    `return [...document.querySelectorAll(".file-list small")].at(-1)?.textContent.startsWith("2 pages")`,
  );
  assert.deepEqual(await pageTexts(file), ["repeat page 2", "repeat page 1"]);
});

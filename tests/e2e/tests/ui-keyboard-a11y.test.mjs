// The screen by keyboard and for screen readers: Tab order, Enter and Space on every kind of
// control, Escape with the focus going back to what opened the dialog or the card, a visible
// focus ring, and axe-core's check of the main states in the real window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { createRequire } from "node:module";
import { Key } from "selenium-webdriver";
import { By, launchWithScratchFolder, quitAndRemove } from "../harness/app.mjs";
import {
  chooseFiles,
  clearList,
  makePdf,
  pageTexts,
  rows,
  waitForFile,
  waitForText,
  waitInPage,
} from "../harness/ui.mjs";

const axeSource = await fs.readFile(
  createRequire(import.meta.url).resolve("axe-core/axe.min.js"),
  "utf8",
);

let app;
let driver;
let outputs;
const pdfs = {};

before(async () => {
  ({ app, driver, root: outputs } = await launchWithScratchFolder());
  pdfs.alpha = await makePdf(3, "alpha");
  pdfs.beta = await makePdf(1, "beta");
});
after(() => quitAndRemove(app, outputs));

async function addTwo(extra = []) {
  await clearList(app);
  await chooseFiles(app, [
    { name: "alpha.pdf", bytes: pdfs.alpha },
    { name: "beta.pdf", bytes: pdfs.beta },
    ...extra,
  ]);
  await waitInPage(app, `return document.querySelectorAll(".file-list li").length === 2`);
}

// Real key presses, to whatever has the focus.
const press = (...keys) =>
  driver
    .actions()
    .sendKeys(...keys)
    .perform();
const shiftTab = () =>
  driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();

// What a screen reader would call the focused control.
const focused = () =>
  driver.executeScript(`const el = document.activeElement;
    return el.getAttribute("aria-label") ?? el.labels?.[0]?.textContent ?? el.textContent;`);
const focus = (selector) =>
  driver.executeScript(`document.querySelector(arguments[0]).focus()`, selector);

test("Tab reaches every control in screen order, each with a name and a visible ring", async () => {
  await addTwo();
  await focus(".settings-btn");
  const order = [await focused()];
  const rings = new Set();
  for (let i = 0; i < 16; i++) {
    await press(Key.TAB);
    order.push(await focused());
    rings.add(
      await driver.executeScript(`const s = getComputedStyle(document.activeElement);
        return [s.outlineStyle, s.outlineWidth, s.outlineColor].join(" ");`),
    );
  }
  assert.deepEqual(order, [
    "Settings",
    "Browse",
    "Select folder",
    "Refresh",
    "Search PDF files",
    "Include alpha.pdf",
    "Pages from alpha.pdf",
    "alpha.pdf3 pages",
    "Remove alpha.pdf",
    "Include beta.pdf",
    "Pages from beta.pdf",
    "beta.pdf1 pages",
    "Remove beta.pdf",
    "Select all",
    "Clear",
    "Delete",
    "Extract/Concat",
  ]);
  assert.deepEqual([...rings], ["solid 2px rgb(37, 99, 235)"]);
  await shiftTab();
  assert.equal(await focused(), "Delete");
});

test("Space and Enter tick, make active, remove, and run Extract/Concat", async () => {
  await addTwo();
  const ticks = async () => (await rows(app)).map((row) => row.checked);
  await focus('[aria-label="Include beta.pdf"]');
  await press(Key.SPACE);
  assert.deepEqual(await ticks(), [true, false]);
  await press(Key.ENTER);
  assert.deepEqual(await ticks(), [true, true]);
  await focus(".select-all input");
  await press(Key.SPACE);
  assert.deepEqual(await ticks(), [false, false]);
  await press(Key.ENTER);
  assert.deepEqual(await ticks(), [true, true]);

  const current = async () => (await rows(app)).map((row) => row.current);
  await focus(".file-list li:nth-child(2) .file-select");
  await press(Key.ENTER);
  await waitInPage(
    app,
    `return document.querySelector(".preview-header h1")?.textContent === "beta.pdf"`,
  );
  assert.deepEqual(await current(), ["false", "true"]);
  await focus(".file-list li:nth-child(1) .file-select");
  await press(Key.SPACE);
  await waitInPage(
    app,
    `return document.querySelector(".preview-header h1")?.textContent === "alpha.pdf"`,
  );
  assert.deepEqual(await current(), ["true", "false"]);

  // Typing in a row's page input stays in the input.
  await driver.findElement(By.css('[aria-label="Pages from alpha.pdf"]')).clear();
  await focus('[aria-label="Pages from alpha.pdf"]');
  await press("3", Key.ENTER, Key.SPACE);
  assert.equal((await rows(app))[0].pages, "3 ");
  assert.deepEqual(await current(), ["true", "false"]);

  const output = path.join(outputs, "by-keyboard.pdf");
  await app.answerDialogs(output);
  await focus(".action-bar button:last-child");
  await press(Key.ENTER);
  await waitForFile(output);
  await waitInPage(app, `return !document.querySelector(".file-error")`);
  assert.deepEqual(await pageTexts(output), ["alpha page 3", "beta page 1"]);

  await focus('[aria-label="Remove beta.pdf"]');
  await press(Key.ENTER);
  await waitInPage(app, `return document.querySelectorAll(".file-list li").length === 1`);
});

test("the dialog takes the focus, keeps Tab inside, and Escape gives it back", async () => {
  await addTwo();
  await focus(".action-bar button:nth-last-child(2)");
  await press(Key.ENTER);
  await waitInPage(app, `return !!document.querySelector(".confirm-modal")`);
  assert.equal(await focused(), "Cancel");
  await press(Key.TAB);
  assert.equal(await focused(), "Delete");
  assert.equal(
    await driver.executeScript(`return document.activeElement.className`),
    "danger-action",
  );
  await press(Key.TAB);
  assert.equal(await focused(), "Cancel");
  await shiftTab();
  assert.equal(await focused(), "Delete");
  await press(Key.ESCAPE);
  await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);
  assert.equal(
    await driver.executeScript(
      `return document.activeElement === document.querySelector(".action-bar button:nth-last-child(2)")`,
    ),
    true,
  );
  assert.equal((await rows(app)).length, 2);

  // Space on Cancel closes it the same way.
  await press(Key.ENTER);
  await waitInPage(app, `return document.activeElement?.className === "secondary-action"`);
  await press(Key.SPACE);
  await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);
  assert.equal(await focused(), "Delete");
});

test("the settings card opens from the keyboard; Escape and Tab out close it", async () => {
  const open = () => driver.executeScript(`return !!document.querySelector(".settings-card")`);
  const expanded = () =>
    driver.executeScript(
      `return document.querySelector(".settings-btn").getAttribute("aria-expanded")`,
    );
  await focus(".settings-btn");
  await press(Key.ENTER);
  assert.deepEqual([await open(), await expanded()], [true, "true"]);
  await press(Key.TAB);
  assert.equal(await focused(), "Check for updates");
  await press(Key.ESCAPE);
  assert.deepEqual([await open(), await expanded()], [false, "false"]);
  assert.equal(await focused(), "Settings");

  await press(Key.SPACE);
  assert.equal(await open(), true);
  await press(Key.TAB, Key.TAB);
  assert.equal(await focused(), "Browse");
  assert.equal(await open(), false);
});

// axe-core in the page: the violations that keep people with assistive technology out.
async function seriousViolations() {
  await driver.executeScript(axeSource);
  const result = await driver.executeAsyncScript(`const done = arguments[0];
    axe.run(document, { iframes: false, resultTypes: ["violations"] }).then(
      (r) => done(r.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
        .map((v) => v.impact + " " + v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "))),
      (e) => done(["axe failed: " + e]));`);
  return result;
}

test("axe-core finds nothing serious in the main states of the screen", async () => {
  await clearList(app);
  const found = {};
  found.empty = await seriousViolations();

  await addTwo([{ name: "notes.txt", type: "text/plain", bytes: new TextEncoder().encode("x") }]);
  await waitForText(app, ".file-error", "Only PDF files can be added.");
  await waitInPage(app, `return !!document.querySelector("iframe.pdf-preview")`);
  found.listWithError = await seriousViolations();

  await focus(".action-bar button:nth-last-child(2)");
  await press(Key.ENTER);
  await waitInPage(app, `return !!document.querySelector(".confirm-modal")`);
  found.dialog = await seriousViolations();
  await press(Key.ESCAPE);
  await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);

  await focus(".settings-btn");
  await press(Key.ENTER);
  found.settings = await seriousViolations();
  await press(Key.ESCAPE);

  assert.deepEqual(found, { empty: [], listWithError: [], dialog: [], settings: [] });
});

// The screen in the real window, for what needs no host command: adding files by the chooser
// and by a drop, the rows, the list tools, Delete of dropped files, the settings card, styles.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchApp, By } from "../harness/app.mjs";
import {
  chooseFiles,
  clearList,
  controls,
  dropFiles,
  makeEncryptedPdf,
  makePdf,
  rows,
  screenshotPath,
  tempDir,
  text,
  waitForText,
  waitInPage,
} from "../harness/ui.mjs";

let app;
let driver;
const pdfs = {};
const { actionButton, rowElement } = controls(() => driver);

before(async () => {
  app = await launchApp();
  driver = app.driver;
  await trackObjectUrls();
  pdfs.alpha = await makePdf(3, "alpha");
  pdfs.beta = await makePdf(1, "beta");
  pdfs.gamma = await makePdf(2, "gamma");
  pdfs.encrypted = await makeEncryptedPdf(await tempDir());
});
after(async () => {
  await app?.quit();
});

const rowCount = () =>
  driver.executeScript(`return document.querySelectorAll(".file-list li").length`);
const waitForRows = (n) =>
  waitInPage(
    app,
    `return document.querySelectorAll(".file-list li").length === arguments[0]`,
    20000,
    n,
  );
const names = async () => (await rows(app)).map((row) => row.name);

/** Object URLs made and not yet released since the page started (see `trackObjectUrls`). */
const aliveUrls = () => driver.executeScript(`return [...window.__aliveObjectUrls]`);

async function trackObjectUrls() {
  await driver.executeScript(`
    const alive = (window.__aliveObjectUrls = new Set());
    const create = URL.createObjectURL.bind(URL);
    const revoke = URL.revokeObjectURL.bind(URL);
    URL.createObjectURL = (blob) => { const url = create(blob); alive.add(url); return url; };
    URL.revokeObjectURL = (url) => { alive.delete(url); revoke(url); };`);
}

async function addThree() {
  await clearList(app);
  await chooseFiles(app, [
    { name: "alpha.pdf", bytes: pdfs.alpha },
    { name: "beta.pdf", bytes: pdfs.beta },
    { name: "gamma.pdf", bytes: pdfs.gamma },
  ]);
  await waitForRows(3);
}

test("the entry document already holds the empty screen; the live page shows the same", async () => {
  const served = await app.inPage(`done(await (await fetch("/")).text())`);
  for (const markup of [
    '<main class="shell"><section class="workspace"><div class="content-pane"><div class="preview-empty"><p class="eyebrow">Preview</p><h1>No PDF selected</h1></div></div>',
    '<button type="button" class="settings-btn" aria-label="Settings" aria-expanded="false"><svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="3"></circle><path d="M19.4 15a1.65',
    '<aside class="file-pane" aria-label="PDF files"><div class="drop-zone"><input type="file" accept="application/pdf,.pdf" multiple="" tabindex="-1" aria-label="Choose PDF files"/><span>Drop PDF files here</span><div class="drop-actions"><button type="button">Browse</button><button type="button">Select folder</button><button type="button">Refresh</button></div></div><ul class="file-list"></ul><p class="empty-state">No PDF files added yet.</p></aside>',
    '<div class="action-bar" aria-label="PDF actions"><button type="button">Delete</button><button type="button">Extract/Concat</button></div>',
  ]) {
    assert.ok(served.includes(markup), `entry document lacks ${markup}`);
  }
  const live = await driver.executeScript(`return {
    empty: document.querySelector(".empty-state")?.textContent,
    heading: document.querySelector(".content-pane h1").textContent,
    absent: [".file-search", ".file-tools", ".list-actions", ".select-all", ".clear-files",
      ".file-error", ".folder-status", ".settings-card", ".modal-backdrop", ".load-more-files"]
      .filter((s) => document.querySelector(s)),
  }`);
  assert.deepEqual(live, {
    empty: "No PDF files added yet.",
    heading: "No PDF selected",
    absent: [],
  });
});

test("chosen files: PDFs by type or name are listed, others and unparsable ones reported", async () => {
  assert.equal(
    await chooseFiles(app, [
      { name: "alpha.pdf", bytes: pdfs.alpha },
      { name: "B.PDF", type: "", bytes: pdfs.beta },
      {
        name: "notes.pdf.txt",
        type: "text/plain",
        bytes: new TextEncoder().encode("hello"),
      },
    ]),
    0,
    "the input is emptied once its files are taken",
  );
  await waitForRows(2);
  assert.deepEqual(
    (await rows(app)).map(({ name, detail, pages, placeholder, checked, className, current }) => [
      name,
      detail,
      pages,
      placeholder,
      checked,
      className,
      current,
    ]),
    [
      ["alpha.pdf", "3 pages", "1-3", "1-3", true, "is-active", "true"],
      ["B.PDF", "1 pages", "1-1", "1-1", true, "", "false"],
    ],
  );
  assert.equal(await text(app, ".file-error"), "Only PDF files can be added.");
  assert.equal(await text(app, ".file-tools span"), "2 matches");

  const preview = await waitInPage(
    app,
    `const frame = document.querySelector("iframe.pdf-preview");
     return frame && { src: frame.src, title: frame.title,
       name: document.querySelector(".preview-header h1").textContent,
       size: document.querySelector(".preview-header span").textContent };`,
  );
  assert.match(preview.src, /^palvix-preview:\/\/frame\//);
  assert.deepEqual(
    { ...preview, src: undefined },
    {
      src: undefined,
      title: "Preview alpha.pdf",
      name: "alpha.pdf",
      size: "1 KB",
    },
  );

  // A damaged PDF and an encrypted one whose password prompt is skipped are left out; the count
  // replaces the non-PDF message.
  await chooseFiles(app, [
    {
      name: "damaged.pdf",
      bytes: new TextEncoder().encode("%PDF-1.7\nthis is not a PDF body"),
    },
    {
      name: "notes.txt",
      type: "text/plain",
      bytes: new TextEncoder().encode("hello"),
    },
    { name: "locked.pdf", bytes: pdfs.encrypted },
    { name: "gamma.pdf", bytes: pdfs.gamma },
  ]);
  await waitForText(app, "#password-title", "locked.pdf is protected by a password");
  await driver
    .findElement(By.xpath(`//form[contains(@class,"password-modal")]//button[text()="Skip"]`))
    .click();
  await waitForText(app, ".file-error", "2 file(s) could not be parsed and were skipped.");
  await waitForRows(3);
  assert.deepEqual(await names(), ["alpha.pdf", "B.PDF", "gamma.pdf"]);

  // A batch of PDFs only clears the message; the same file again adds nothing. (The new one
  // shows when the batch has been parsed.)
  await chooseFiles(app, [
    { name: "gamma.pdf", bytes: pdfs.gamma },
    { name: "delta.pdf", bytes: pdfs.beta },
  ]);
  await waitInPage(app, `return !document.querySelector(".file-error")`);
  await waitForRows(4);
  assert.deepEqual(await names(), ["alpha.pdf", "B.PDF", "gamma.pdf", "delta.pdf"]);
});

test("a drop on the drop zone highlights it and adds the dropped PDFs", async () => {
  await clearList(app);
  const drop = await dropFiles(app, [
    { name: "beta.pdf", bytes: pdfs.beta },
    { name: "alpha.pdf", bytes: pdfs.alpha },
  ]);
  assert.deepEqual(drop, {
    highlighted: true,
    dropAccepted: true,
    after: "drop-zone",
  });
  await waitForRows(2);
  assert.deepEqual(await names(), ["beta.pdf", "alpha.pdf"]);
  assert.equal(await text(app, ".preview-header h1"), "beta.pdf");

  await dropFiles(app, [{ name: "alpha.pdf", bytes: pdfs.alpha }]);
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual(await names(), ["beta.pdf", "alpha.pdf"]);

  // Leaving the zone ends the highlight; moving onto its own buttons keeps it.
  const highlight = await app.inPage(`
    const zone = document.querySelector(".drop-zone");
    const button = zone.querySelector("button");
    const box = zone.getBoundingClientRect();
    const settle = () => new Promise((r) => setTimeout(r, 100));
    const fire = (target, type, x, y) => target.dispatchEvent(new DragEvent(type,
      { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: new DataTransfer() }));
    fire(zone, "dragenter", box.x + 5, box.y + 5);
    await settle();
    fire(zone, "dragleave", box.x + box.width / 2, box.y + box.height - 5);
    fire(button, "dragenter", box.x + box.width / 2, box.y + box.height - 5);
    await settle();
    const overButton = zone.className;
    fire(button, "dragleave", box.x - 20, box.y + 5);
    await settle();
    done([overButton, zone.className]);`);
  assert.deepEqual(highlight, ["drop-zone is-dragging", "drop-zone"]);
});

test("rows: the row makes itself active; its checkbox and page input do not", async () => {
  await addThree();
  const gamma = await rowElement("gamma.pdf");
  await gamma.findElement(By.css("input[type=checkbox]")).click();
  const input = await gamma.findElement(By.css(".page-input"));
  await input.click();
  await input.clear();
  await input.sendKeys("2, 1");
  await input.sendKeys("\uE007"); // Enter
  let state = await rows(app);
  assert.deepEqual(
    state.map((row) => [row.name, row.checked, row.pages, row.className]),
    [
      ["alpha.pdf", true, "1-3", "is-active"],
      ["beta.pdf", true, "1-1", ""],
      ["gamma.pdf", false, "2, 1", ""],
    ],
  );
  assert.equal(await text(app, ".select-all"), "Select all");
  assert.equal(
    await driver.executeScript(`return document.querySelector(".select-all input").checked`),
    false,
  );

  await gamma.findElement(By.css("strong")).click();
  state = await rows(app);
  assert.deepEqual(
    state.map((row) => [row.className, row.current]),
    [
      ["", "false"],
      ["", "false"],
      ["is-active", "true"],
    ],
  );
  await waitForText(app, ".preview-header h1", "gamma.pdf");
  assert.equal(state[2].pages, "2, 1", "the typed text stays");
  // The preview frame makes the object URL of the file it shows, in its own origin.
  assert.deepEqual(await aliveUrls(), [], "the page keeps no object URL for the preview");
});

test("rows: dragging a row onto another reorders the list", async () => {
  await addThree();
  const moved = await app.inPage(`
    // Waits (bounded) until the page has rendered the state; a loaded machine renders late.
    const until = async (check) => {
      for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 25));
    };
    const row = (i) => document.querySelectorAll(".file-list li")[i];
    const names = () => [...document.querySelectorAll(".file-list strong")].map((s) => s.textContent);
    const dragging = () => document.querySelector(".file-list .is-row-dragging") !== null;
    async function drag(from, to) {
      const dataTransfer = new DataTransfer();
      const source = row(from);
      const fire = (target, type) => target.dispatchEvent(
        new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer }));
      fire(source, "dragstart");
      await until(dragging);
      fire(row(to), "dragover");
      await until(() => row(to).classList.contains("is-drop-target"));
      const marks = [...document.querySelectorAll(".file-list li")].map((li) => li.className);
      fire(row(to), "drop");
      fire(source, "dragend");
      await until(() => !dragging());
      return marks;
    }
    const marks = await drag(0, 2);
    const down = names();
    await drag(2, 0);
    done({ marks, down, up: names(),
      left: [...document.querySelectorAll(".file-list li")].map((li) => li.className) });`);
  assert.deepEqual(moved, {
    marks: ["is-active is-row-dragging", "", "is-drop-target"],
    down: ["beta.pdf", "gamma.pdf", "alpha.pdf"],
    up: ["alpha.pdf", "beta.pdf", "gamma.pdf"],
    left: ["is-active", "", ""],
  });
});

test("search, select all, remove and clear", async () => {
  await addThree();
  const search = await driver.findElement(By.css(".file-search"));
  assert.equal(await search.getAttribute("placeholder"), "Search PDFs");
  assert.equal(await search.getAttribute("aria-label"), "Search PDF files");
  await search.sendKeys("  GAM");
  await waitForText(app, ".file-tools span", "1 match");
  assert.deepEqual(await names(), ["gamma.pdf"]);
  await search.sendKeys("x");
  await waitForText(app, ".file-tools span", "0 matches");
  // A controlled input: set its value the way typing does, so the page sees the change.
  await driver.executeScript(`
    const box = document.querySelector(".file-search");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(box, "");
    box.dispatchEvent(new Event("input", { bubbles: true }));`);
  await waitForText(app, ".file-tools span", "3 matches");

  const selectAll = await driver.findElement(By.css(".select-all input"));
  assert.equal(await selectAll.isSelected(), true);
  await selectAll.click();
  assert.deepEqual(
    (await rows(app)).map((row) => row.checked),
    [false, false, false],
  );
  await driver.findElement(By.css(".select-all")).click();
  assert.deepEqual(
    (await rows(app)).map((row) => row.checked),
    [true, true, true],
  );

  const alphaRemove = await driver.findElement(By.css('[aria-label="Remove alpha.pdf"]'));
  assert.equal(await alphaRemove.getText(), "x");
  await alphaRemove.click();
  assert.deepEqual(
    (await rows(app)).map((row) => [row.name, row.className]),
    [
      ["beta.pdf", "is-active"],
      ["gamma.pdf", ""],
    ],
  );

  await driver.findElement(By.css(".clear-files")).click();
  await waitForText(app, ".empty-state", "No PDF files added yet.");
  await waitForText(app, ".content-pane h1", "No PDF selected");
  assert.deepEqual(await aliveUrls(), []);
});

test("Delete of a dropped file: the confirmation, Cancel, then the entry rewritten", async () => {
  await addThree();
  // Nothing ticked: only a message.
  await driver.findElement(By.css(".select-all input")).click();
  await actionButton("Delete").click();
  await waitForText(app, ".file-error", "Select at least one PDF.");
  await driver.findElement(By.css(".select-all input")).click();

  const alphaInput = await (await rowElement("alpha.pdf")).findElement(By.css(".page-input"));
  await alphaInput.clear();
  await alphaInput.sendKeys(" 2 ");
  const gammaInput = await (await rowElement("gamma.pdf")).findElement(By.css(".page-input"));
  await gammaInput.clear();
  await driver.findElement(By.css('[aria-label="Remove beta.pdf"]')).click();
  const oldSource = await driver.findElement(By.css("iframe.pdf-preview")).getAttribute("src");

  await actionButton("Delete").click();
  const dialog = await waitInPage(
    app,
    `const backdrop = document.querySelector(".modal-backdrop");
     if (!backdrop) return null;
     const modal = backdrop.querySelector("section.confirm-modal");
     return {
       backdropRole: backdrop.getAttribute("role"),
       role: modal.getAttribute("role"),
       modal: modal.getAttribute("aria-modal"),
       labelledBy: modal.getAttribute("aria-labelledby"),
       label: modal.querySelector(".confirm-modal-header .eyebrow").textContent,
       title: document.getElementById("delete-title").textContent,
       lines: [...modal.querySelectorAll(".delete-preview-list li")].map((li) =>
         [li.querySelector("strong").textContent, li.querySelector("span").textContent]),
       buttons: [...modal.querySelectorAll(".confirm-actions button")].map((b) => [b.className, b.textContent]),
     };`,
  );
  assert.deepEqual(dialog, {
    backdropRole: "presentation",
    role: "dialog",
    modal: "true",
    labelledBy: "delete-title",
    label: "Confirm delete",
    title: "Delete selected pages?",
    lines: [
      ["alpha.pdf", "Pages 2 in list only"],
      ["gamma.pdf", "Entire file in list only"],
    ],
    buttons: [
      ["secondary-action", "Cancel"],
      ["danger-action", "Delete"],
    ],
  });
  await app.screenshot(await screenshotPath("confirm-delete.png"));

  // A press on the backdrop does not close it; Escape does, as Cancel does.
  await driver.findElement(By.css(".modal-backdrop")).click();
  assert.ok(await driver.executeScript(`return !!document.querySelector(".modal-backdrop")`));
  await driver.actions().sendKeys("\uE00C").perform();
  await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);
  assert.equal(await rowCount(), 2);
  await actionButton("Delete").click();
  await waitInPage(app, `return !!document.querySelector(".secondary-action")`);
  await driver.findElement(By.css(".secondary-action")).click();
  await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);
  assert.equal(await rowCount(), 2);

  await actionButton("Delete").click();
  await waitInPage(app, `return !!document.querySelector(".danger-action")`);
  await driver.findElement(By.css(".danger-action")).click();
  await waitInPage(app, `return !document.querySelector(".modal-backdrop")`);
  await waitForRows(1);
  const [alpha] = await rows(app);
  assert.deepEqual([alpha.name, alpha.detail, alpha.pages], ["alpha.pdf", "2 pages", " 2 "]);
  assert.equal(await driver.executeScript(`return document.querySelector(".file-error")`), null);
  const newSource = await driver.findElement(By.css("iframe.pdf-preview")).getAttribute("src");
  assert.notEqual(newSource, oldSource, "the preview shows the rewritten bytes");
  assert.deepEqual(await aliveUrls(), []);
});

test("the settings card: the gear toggles it, presses inside keep it, outside close it", async () => {
  const cardShown = () => driver.executeScript(`return !!document.querySelector(".settings-card")`);
  const gear = await driver.findElement(By.css(".settings-btn"));
  assert.equal(await gear.getAttribute("aria-label"), "Settings");
  await gear.click();
  assert.deepEqual(
    await driver.executeScript(`const card = document.querySelector(".settings-card");
      return [card.querySelector(".eyebrow").textContent,
        card.querySelector(".update-section").innerHTML];`),
    ["Settings", '<button type="button" class="update-check-btn">Check for updates</button>'],
  );
  await driver.findElement(By.css(".settings-card .eyebrow")).click();
  assert.equal(await cardShown(), true);
  await gear.click();
  assert.equal(await cardShown(), false);
  await gear.click();
  await driver.findElement(By.css(".drop-zone span")).click();
  assert.equal(await cardShown(), false);
  await gear.click();
  await driver.findElement(By.css(".content-pane .eyebrow")).click();
  assert.equal(await cardShown(), false);
});

test("computed styles of the main elements, and the main screen", async () => {
  await addThree();
  await driver.findElement(By.css(".select-all input")).click();
  await actionButton("Extract/Concat").click();
  await waitForText(app, ".file-error", "Select at least one PDF.");
  await driver.findElement(By.css(".select-all input")).click();
  // No hover state on what is measured, and no colour caught mid-transition.
  await driver.actions().move({ x: 400, y: 300 }).perform();
  await waitInPage(
    app,
    `return !document.querySelector(".action-bar button:hover")
      && document.getAnimations().length === 0`,
  );
  const styles = await driver.executeScript(`
    const css = (selector, ...props) => {
      const style = getComputedStyle(document.querySelector(selector));
      return props.map((p) => style.getPropertyValue(p));
    };
    const columns = css(".workspace", "grid-template-columns")[0].split(" ").map(parseFloat);
    return {
      mainAction: css(".action-bar button:last-child", "background-color", "color", "min-height"),
      otherAction: css(".action-bar button:nth-last-child(2)", "background-color", "color"),
      error: css(".file-error", "color", "font-size"),
      dropZone: css(".drop-zone", "border-top-style", "border-top-color", "background-color"),
      activeRow: css(".file-list li.is-active", "background-color", "border-top-color"),
      fileInput: css(".drop-zone input", "position", "width", "height", "opacity", "pointer-events"),
      title: css(".preview-header h1", "font-size", "white-space", "color"),
      pageInput: css(".page-input", "width", "height"),
      columns,
      workspaceWidth: document.querySelector(".workspace").getBoundingClientRect().width,
    };`);
  assert.deepEqual(styles.mainAction, ["rgb(24, 24, 27)", "rgb(255, 255, 255)", "32px"]);
  assert.deepEqual(styles.otherAction, ["rgb(255, 255, 255)", "rgb(24, 24, 27)"]);
  assert.deepEqual(styles.error, ["rgb(185, 28, 28)", "13.12px"]);
  assert.deepEqual(styles.dropZone, ["dashed", "rgb(199, 199, 204)", "rgb(250, 250, 250)"]);
  assert.deepEqual(styles.activeRow, ["rgb(244, 244, 245)", "rgb(212, 212, 216)"]);
  assert.deepEqual(styles.fileInput, ["absolute", "1px", "1px", "0", "none"]);
  assert.deepEqual(styles.title, ["15.36px", "nowrap", "rgb(24, 24, 27)"]);
  assert.deepEqual(styles.pageInput, ["50px", "24px"]);
  // Four fifths for the preview, one fifth (at least 360 pixels) for the right column.
  const [left, right] = styles.columns;
  const expectedRight = Math.max(360, (styles.workspaceWidth - 10) / 5);
  assert.ok(
    Math.abs(right - expectedRight) < 1,
    `right column ${right}, expected ${expectedRight}`,
  );
  assert.ok(Math.abs(left + right + 10 - styles.workspaceWidth) < 1);

  await driver.findElement(By.css(".settings-btn")).click();
  await new Promise((r) => setTimeout(r, 1500));
  await app.screenshot(await screenshotPath("main-screen.png"));
  await driver.findElement(By.css(".settings-btn")).click();
});

test("narrow windows: the right column keeps 340 pixels, then the shell scrolls sideways", async () => {
  const original = await driver.manage().window().getRect();
  const measure = () =>
    driver.executeScript(`
      const shell = document.querySelector(".shell");
      return {
        columns: getComputedStyle(document.querySelector(".workspace")).gridTemplateColumns,
        workspace: document.querySelector(".workspace").getBoundingClientRect().width,
        scrollsSideways: shell.scrollWidth > shell.clientWidth,
      };`);
  try {
    await driver.manage().window().setRect({ width: 800, height: 700 });
    await waitInPage(app, `return innerWidth === 800`);
    assert.deepEqual(await measure(), {
      columns: "436px 340px",
      workspace: 784,
      scrollsSideways: false,
    });
    await driver.manage().window().setRect({ width: 500, height: 700 });
    await waitInPage(app, `return innerWidth === 500`);
    const narrow = await measure();
    assert.equal(narrow.workspace, 620);
    assert.equal(narrow.scrollsSideways, true);
  } finally {
    await driver.manage().window().setRect({ width: original.width, height: original.height });
  }
});

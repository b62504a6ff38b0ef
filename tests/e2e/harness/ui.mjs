// Helpers for the UI tests: real PDFs, handing files to the page, reading the screen, and
// checking the PDFs that the app writes.
import { execFile } from "node:child_process";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { By } from "selenium-webdriver";
import { importUiTesting } from "./uiTesting.mjs";

const run = promisify(execFile);

/** A PDF whose page n reads "<tag> page <n>" (ui/testing/pdfs.ts). */
export const { makePdf } = await importUiTesting("pdfs.ts");

/** The same PDF, encrypted by qpdf with a user password. */
export async function makeEncryptedPdf(dir) {
  const plain = path.join(dir, "plain-for-encryption.pdf");
  const encrypted = path.join(dir, "encrypted-output.pdf");
  await fs.writeFile(plain, await makePdf(1, "secret"));
  await run("qpdf", ["--encrypt", "user", "owner", "256", "--", plain, encrypted]);
  const bytes = await fs.readFile(encrypted);
  await fs.rm(plain);
  await fs.rm(encrypted);
  return new Uint8Array(bytes);
}

export async function tempDir(prefix = "palvix-ui-") {
  return fs.mkdtemp(path.join(os.tmpdir(), prefix));
}

/** The text of each page of a PDF on disk, as pdftotext reads it. */
export async function pageTexts(file) {
  const { stdout } = await run("pdftotext", ["-layout", file, "-"]);
  const pages = stdout.split("\f");
  // Every page ends with a form feed, the last one too.
  if (pages.at(-1).trim() === "") pages.pop();
  return pages.map((page) => page.trim().replace(/\s+/g, " "));
}

/** A folder `name` (for PDFs a test lists) inside a fresh temporary folder, and one for outputs. */
export async function workFolders(name) {
  const folder = path.join(await tempDir(), name);
  await fs.mkdir(folder);
  return { folder, outputs: await tempDir("palvix-out-") };
}

/** Removes what a test file made; folders never made are passed over. */
export async function removeFolders(...dirs) {
  for (const dir of dirs) {
    if (dir) await fs.rm(dir, { recursive: true, force: true });
  }
}

/** qpdf --check; throws with qpdf's output when the file is not sound. */
export async function qpdfCheck(file) {
  const { stdout } = await run("qpdf", ["--check", file]);
  return stdout;
}

export async function exists(file) {
  return fs.access(file).then(
    () => true,
    () => false,
  );
}

const fileSpecs = (files) =>
  files.map(({ name, type = "application/pdf", bytes }) => ({
    name,
    type,
    base64: Buffer.from(bytes).toString("base64"),
  }));

const makeDataTransfer = `
  const dataTransfer = new DataTransfer();
  for (const file of args[0]) {
    dataTransfer.items.add(new File([Uint8Array.fromBase64(file.base64)], file.name, { type: file.type }));
  }`;

/** Sets files on the drop zone's file input and fires its change event, as the chooser does. */
export async function chooseFiles(app, files) {
  return app.inPage(
    `${makeDataTransfer}
     const input = document.querySelector(".drop-zone input[type=file]");
     input.files = dataTransfer.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));
     done(input.files.length);`,
    fileSpecs(files),
  );
}

/** Drags files onto the drop zone with synthetic drag events; returns the highlight seen. */
export async function dropFiles(app, files) {
  return app.inPage(
    `${makeDataTransfer}
     const zone = document.querySelector(".drop-zone");
     const fire = (type) =>
       zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer }));
     fire("dragenter");
     fire("dragover");
     await new Promise((r) => setTimeout(r, 100));
     const highlighted = zone.classList.contains("is-dragging");
     const dropAccepted = !fire("drop");
     await new Promise((r) => setTimeout(r, 50));
     done({ highlighted, dropAccepted, after: zone.className });`,
    fileSpecs(files),
  );
}

/** The rendered rows: name, small text, page input, ticked, class. */
export async function rows(app) {
  return app.driver.executeScript(`
    return [...document.querySelectorAll(".file-list li")].map((li) => ({
      name: li.querySelector("strong").textContent,
      detail: li.querySelector("small").textContent,
      pages: li.querySelector(".page-input").value,
      placeholder: li.querySelector(".page-input").placeholder,
      checked: li.querySelector("input[type=checkbox]").checked,
      className: li.className,
      current: li.querySelector(".file-select").getAttribute("aria-current"),
    }));`);
}

export async function text(app, selector) {
  return app.driver.executeScript(
    `return document.querySelector(arguments[0])?.textContent ?? null`,
    selector,
  );
}

/** Waits until `script` (a function body returning a value) returns something truthy. */
export async function waitInPage(app, script, timeoutMs = 20000, ...args) {
  let last;
  try {
    return await app.driver.wait(async () => {
      last = await app.driver.executeScript(script, ...args);
      return last;
    }, timeoutMs);
  } catch (error) {
    throw new Error(`timed out waiting for: ${script} (last: ${JSON.stringify(last)})`, {
      cause: error,
    });
  }
}

export async function waitForText(app, selector, expected, timeoutMs = 20000) {
  return waitInPage(
    app,
    `const el = document.querySelector(arguments[0]); return el && el.textContent === arguments[1];`,
    timeoutMs,
    selector,
    expected,
  );
}

/** Waits until a file appears (or disappears, with present false). */
export async function waitForFile(file, present = true, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if ((await exists(file)) === present) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${file} was ${present ? "not written" : "not removed"} in time`);
}

/** Waits until the scripted dialogs have been asked `count` times in all. */
export async function waitForDialogRequests(app, count, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while ((await app.dialogRequests()).length < count) {
    if (Date.now() > deadline) throw new Error(`no dialog request number ${count}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Where screenshots go: $PALVIX_SCREENSHOT_DIR, else a folder in the temp directory. */
export async function screenshotPath(name) {
  const dir = process.env.PALVIX_SCREENSHOT_DIR ?? path.join(os.tmpdir(), "palvix-screenshots");
  await fs.mkdir(dir, { recursive: true });
  return path.join(dir, name);
}

/** Clears the list so a test starts from an empty working set. */
export async function clearList(app) {
  await app.driver.executeScript(`document.querySelector(".clear-files")?.click()`);
  await waitInPage(app, `return document.querySelectorAll(".file-list li").length === 0`);
}

/**
 * The screen's controls, found by what they show. `driverOf` returns the window's driver, so a
 * test file can take them before its window starts.
 */
export function controls(driverOf) {
  const rowElement = (name) =>
    driverOf().findElement(By.xpath(`//ul[@class="file-list"]/li[.//strong[text()="${name}"]]`));
  const setPages = async (row, pages) => {
    const input = await row.findElement(By.css(".page-input"));
    await input.clear();
    if (pages) await input.sendKeys(pages);
  };
  return {
    button: (label) => driverOf().findElement(By.xpath(`//button[text()="${label}"]`)),
    actionButton: (label) =>
      driverOf().findElement(By.xpath(`//div[@class="action-bar"]/button[text()="${label}"]`)),
    rowElement,
    /** Ticks a row and sets its page selection; null unticks it. */
    choose: async (name, pages) => {
      const row = await rowElement(name);
      const box = await row.findElement(By.css("input[type=checkbox]"));
      if ((await box.isSelected()) !== (pages !== null)) await box.click();
      await setPages(row, pages);
    },
    selectRow: async (name) => (await rowElement(name)).findElement(By.css("strong")).click(),
    /** Replaces a row's page selection; an empty or null one leaves it blank. */
    typePages: async (name, pages) => setPages(await rowElement(name), pages),
  };
}

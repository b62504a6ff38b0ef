// What people look for on a Linux desktop: the Help menu's About and keyboard-shortcuts windows,
// `--version` and `--help`, and file dialogs that say what they do and open where the user was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { launchApp, appBinary, By } from "../harness/app.mjs";
import { appVersion } from "../harness/version.mjs";
import { findWindow, pressKeys } from "../harness/x11.mjs";
import {
  controls,
  makePdf,
  tempDir,
  waitForDialogRequests,
  waitForFile,
  waitForText,
} from "../harness/ui.mjs";

const run = promisify(execFile);

let app;
let home;
let documents;

before(async () => {
  // A desktop whose Documents folder is set, as user-dirs.dirs sets it.
  home = await tempDir("palvix-desktop-");
  documents = path.join(home, "Papers");
  await fs.mkdir(documents);
  await fs.mkdir(path.join(home, "config"));
  await fs.writeFile(
    path.join(home, "config", "user-dirs.dirs"),
    `XDG_DOCUMENTS_DIR="${documents}"\n`,
  );
  app = await launchApp({ env: { XDG_CONFIG_HOME: path.join(home, "config") } });
});
after(async () => {
  await app?.quit();
  await fs.rm(home, { recursive: true, force: true });
});

// F10 opens the first submenu; Right five times reaches Help.
async function chooseHelp(item) {
  const id = await findWindow("Palvix");
  await pressKeys(id, "F10", ...Array(5).fill("Right"), ...Array(item).fill("Down"), "Return");
}

// The window is gone once xdotool finds no visible window of that title.
async function waitUntilClosed(title) {
  await assert.rejects(findWindow(title, 5000));
}

test("Help › About Palvix and Help › Keyboard shortcuts open their windows", async () => {
  await chooseHelp(1);
  const about = await findWindow("About Palvix");
  await pressKeys(about, "Escape");
  await waitUntilClosed("About Palvix");

  await chooseHelp(2);
  const shortcuts = await findWindow("Keyboard shortcuts");
  await pressKeys(shortcuts, "Escape");
  await waitUntilClosed("Keyboard shortcuts");
});

test("--version prints the version; --help names the file arguments", async () => {
  const version = await run(appBinary, ["--version"], { env: {} });
  assert.equal(version.stdout, `Palvix ${appVersion}\n`);
  const help = await run(appBinary, ["--help"], { env: {} });
  assert.match(help.stdout, /^Usage: \S+ \[FILE\.\.\.\]\n/);
  assert.match(help.stdout, /FILE\.\.\. +PDF files to add to the list/);
});

test("file dialogs say what they do and open in the last folder used", async () => {
  const folder = path.join(home, "Inbox");
  const outputs = path.join(home, "Outputs");
  await fs.mkdir(folder);
  await fs.mkdir(outputs);
  await fs.writeFile(path.join(folder, "a.pdf"), await makePdf(1, "alpha"));
  const driver = app.driver;
  const { button } = controls(() => driver);

  // The first dialog of the run opens in Documents.
  await app.answerDialogs(folder);
  await button("Select folder").click();
  await waitForText(app, ".folder-status", "1 PDF indexed");
  await waitForText(app, ".preview-header h1", "a.pdf");

  const box = await driver.findElement(By.css(".file-list li input[type=checkbox]"));
  if (!(await box.isSelected())) await box.click();
  const saved = path.join(outputs, "joined.pdf");
  await app.answerDialogs(saved);
  await button("Extract/Concat").click();
  await waitForFile(saved);

  await app.answerDialogs("cancel");
  await button("Select folder").click();
  await waitForDialogRequests(app, 3);

  assert.deepEqual(
    (await app.dialogs()).map(({ title, folder }) => [title, folder]),
    [
      ["Choose a folder of PDFs", documents],
      ["Save the extracted pages", folder],
      ["Choose a folder of PDFs", outputs],
    ],
  );
});

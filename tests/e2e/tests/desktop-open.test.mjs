// Files handed to Palvix from outside: its command line ("Open With" in a file manager runs the
// same), a second launch that hands its files to the running window, and a restart after an
// update that starts a new process which takes the single instance over.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { appBinary, launchApp, By } from "../harness/app.mjs";
import {
  controls,
  makePdf,
  pageTexts,
  rows,
  tempDir,
  text,
  waitForFile,
  waitForText,
  waitInPage,
} from "../harness/ui.mjs";

const run = promisify(execFile);
let dir;

before(async () => {
  dir = await tempDir("palvix-open-");
  await fs.writeFile(path.join(dir, "a.pdf"), await makePdf(2, "alpha"));
  await fs.writeFile(path.join(dir, "b.pdf"), await makePdf(3, "beta"));
  await fs.writeFile(path.join(dir, "c.pdf"), await makePdf(1, "gamma"));
  await fs.writeFile(path.join(dir, "notes.txt"), "not a PDF");
});
after(async () => {
  await fs.rm(dir, { recursive: true, force: true });
});

// A bus name of its own for each test, so no other window can take its launches.
const instanceId = (what) => `com.palvix.test.${what}${process.pid}x${Date.now()}`;

// The process that owns the single instance's bus name, or null.
async function instanceOwner(id) {
  const { stdout } = await run("gdbus", [
    "call",
    "--session",
    "--dest",
    "org.freedesktop.DBus",
    "--object-path",
    "/org/freedesktop/DBus",
    "--method",
    "org.freedesktop.DBus.GetConnectionUnixProcessID",
    id,
  ]).catch(() => ({ stdout: "" }));
  const match = stdout.match(/\(uint32 (\d+),\)/);
  return match ? Number(match[1]) : null;
}

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function waitFor(condition, what, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A launch of the test build from `cwd`, as a user's shell or file manager would start it.
function launchPlain(args, env, cwd = dir) {
  const child = spawn(appBinary, args, { cwd, env: { ...process.env, ...env }, stdio: "ignore" });
  return new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
}

test("files on the command line join the list as files on disk, with the usual messages", async () => {
  const app = await launchApp({
    args: ["a.pdf", "notes.txt", "missing.pdf", "b.pdf"].map((name) => path.join(dir, name)),
  });
  try {
    await waitForText(app, ".file-error", "1 file(s) could not be parsed and were skipped.");
    await waitInPage(
      app,
      `return document.querySelector(".file-list small")?.textContent === "2 pages"`,
    );
    assert.deepEqual(
      (await rows(app)).map((row) => [row.name, row.className, row.pages]),
      [
        ["a.pdf", "is-active", "1-2"],
        ["b.pdf", "", ""],
      ],
    );

    // Delete changes the file in place, as for a folder's files.
    const driver = app.driver;
    const { actionButton } = controls(() => driver);
    await driver.findElement(By.css('[aria-label="Include b.pdf"]')).click();
    const pages = await driver.findElement(By.css('[aria-label="Pages from a.pdf"]'));
    await pages.clear();
    await pages.sendKeys("1");
    await actionButton("Delete").click();
    await waitForText(app, ".delete-preview-list span", "Pages 1 on disk");
    await driver.findElement(By.css(".danger-action")).click();
    await waitInPage(
      app,
      `return document.querySelector(".file-list small")?.textContent === "1 pages"`,
    );
    assert.deepEqual(await pageTexts(path.join(dir, "a.pdf")), ["alpha page 2"]);
  } finally {
    await app.quit();
  }
});

test("a second launch hands its files to the running window and ends", async () => {
  const id = instanceId("handover");
  const app = await launchApp({ env: { PALVIX_TEST_INSTANCE_ID: id } });
  try {
    await waitFor(() => instanceOwner(id), "the window to own its instance name");
    // Relative to the second launch's own folder; a file that is not a PDF is reported.
    const second = await launchPlain(["c.pdf", "notes.txt"], { PALVIX_TEST_INSTANCE_ID: id });
    assert.deepEqual(second, { code: 0, signal: null });
    await waitForText(app, ".file-error", "Only PDF files can be added.");
    await waitInPage(
      app,
      `return document.querySelector(".file-list small")?.textContent === "1 pages"`,
    );
    assert.deepEqual(
      (await rows(app)).map((row) => [row.name, row.className]),
      [["c.pdf", "is-active"]],
    );
    assert.equal(await text(app, ".content-pane h1"), "c.pdf");
  } finally {
    await app.quit();
  }
});

test("a restart starts a new process that takes the single instance over", async () => {
  const id = instanceId("restart");
  const started = path.join(dir, "started.log");
  const env = { PALVIX_TEST_INSTANCE_ID: id, PALVIX_TEST_STARTED_FILE: started };
  // The old process stays after it started the new one, as a slow end would; long enough for a
  // loaded machine to start the new one, which is then checked and the old one ended here.
  const app = await launchApp({ env: { ...env, PALVIX_TEST_RELAUNCH_LINGER_MS: "120000" } });
  let successor = null;
  let first = null;
  try {
    first = await waitFor(() => instanceOwner(id), "the window to own its instance name");
    // The script's answer is not awaited: on a loaded machine the restart can end the loop before
    // WebDriver has it, and it would then wait for the old process to go.
    app.driver
      .executeScript(
        `setTimeout(() => window.__PALVIX_INTERNALS__.invoke("plugin:process|restart", {}), 0);
         return null;`,
      )
      .catch(() => null);
    successor = await waitFor(async () => {
      const owner = await instanceOwner(id);
      return owner !== null && owner !== first ? owner : null;
    }, "a new process to own the instance name");
    assert.ok(isRunning(first), "the new process took over while the old one was still there");
    process.kill(first, "SIGKILL");
    // WebDriver started the old process; once it is gone, the old one is reaped.
    await app.abandon();
    await waitFor(() => !isRunning(first), "the old process to end");
    const starts = (await fs.readFile(started, "utf8")).split("\n").filter(Boolean);
    assert.equal(starts.length, 2, "one start before the restart and one after");

    // The new process now takes the launches: a third one ends at once, handing its file over.
    assert.deepEqual(await launchPlain(["c.pdf"], env), { code: 0, signal: null });
    assert.equal(await instanceOwner(id), successor);
    assert.ok(isRunning(successor));
  } finally {
    // Whatever failed, no process of this test stays: a successor holds WebDriver's output
    // pipes, and the test file would never end.
    const owner = await instanceOwner(id);
    for (const pid of new Set([first, successor, owner])) {
      if (pid !== null && isRunning(pid)) process.kill(pid, "SIGKILL");
    }
    await app.abandon();
  }
});

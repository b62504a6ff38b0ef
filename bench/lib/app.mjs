// The test build of the app in its real window, driven through the e2e harness.
import fs from "node:fs";
import { appBinary, launchApp as launchHarnessApp, By } from "../../tests/e2e/harness/app.mjs";

export { appBinary, By };

/**
 * The harness's app, with room for page scripts that run for minutes. Its scripted save dialog
 * and folder picker answer at once: a person's time in a dialog is not the app's.
 */
export async function launchApp(options = {}) {
  const app = await launchHarnessApp({
    ...options,
    env: { PALVIX_TEST_DIALOG_MILLISECONDS: "0", ...options.env },
  });
  await app.driver.manage().setTimeouts({ script: 15 * 60 * 1000 });
  return app;
}

/** The pid of the app that the app's WebDriver started (the harness notes it at launch). */
export function appPid(app) {
  const [started] = app.processes;
  if (!started) throw new Error("the app process was not found");
  return started.pid;
}

/** Runs `body` (an async function body that ends with `done(value)`) and returns its value. */
export async function inPage(app, body, ...args) {
  const value = await app.inPage(body, ...args);
  if (value && typeof value === "object" && "pageError" in value) {
    throw new Error(`page: ${value.pageError}`);
  }
  return value;
}

/** Waits in the page until `condition` (a JS expression) holds, checking once per frame. */
export function untilFrame(condition, timeoutMs = 120000) {
  return `await new Promise((resolve, reject) => {
      const deadline = performance.now() + ${timeoutMs};
      const check = () => {
        if (${condition}) resolve();
        else if (performance.now() > deadline) reject(new Error("timed out: " + ${JSON.stringify(condition)}));
        else requestAnimationFrame(check);
      };
      check();
    });`;
}

export async function waitForFile(file, predicate = () => true, timeoutMs = 600000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    let stat = null;
    try {
      stat = fs.statSync(file);
    } catch {
      // not there yet
    }
    if (stat && predicate(stat)) return stat;
    if (Date.now() > deadline) throw new Error(`${file} did not appear in time`);
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
}

/** Clears the list and picks `folder` with the scripted folder picker; resolves at its rows. */
export async function showFolder(app, folder, rowCount) {
  await inPage(
    app,
    `document.querySelector(".clear-files")?.click();
     ${untilFrame(`document.querySelectorAll(".file-list li").length === 0`)}
     done(true);`,
  );
  await app.answerDialogs(folder);
  return inPage(
    app,
    `const start = performance.now();
     [...document.querySelectorAll("button")].find((b) => b.textContent === "Select folder").click();
     ${untilFrame(`document.querySelectorAll(".file-list li").length >= ${rowCount}`)}
     done(performance.now() - start);`,
  );
}

// The preview frame shows untrusted PDFs with the web view's own viewer. Whatever runs in it
// must not reach the page's internals or the host's bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { launchApp, By } from "../harness/app.mjs";
import {
  chooseFiles,
  clearList,
  controls,
  makePdf,
  tempDir,
  waitForText,
  waitInPage,
} from "../harness/ui.mjs";

let app;
let driver;
const { button, actionButton } = controls(() => driver);

before(async () => {
  app = await launchApp();
  driver = app.driver;
  await chooseFiles(app, [{ name: "untrusted.pdf", bytes: await makePdf(3, "untrusted") }]);
  await waitForText(app, ".preview-header h1", "untrusted.pdf");
});
after(async () => {
  await app?.quit();
});

// Enters the preview frame once it shows the PDF document (the viewer is a frame inside it).
async function enterPreview(protocol = "blob:") {
  await driver.switchTo().defaultContent();
  await driver.switchTo().frame(await driver.findElement(By.css("iframe.pdf-preview")));
  await driver.wait(
    async () => (await driver.executeScript(`return location.protocol`)) === protocol,
    60000,
    "the preview frame's page never turned into the document",
  );
}

// What script running in the preview frame reaches: the page's internals, its document, the
// host's message handler, and the bridge with a well-formed request.
async function reachFromPreview() {
  const attempts = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const attempt = (f) => { try { return String(f()); } catch (e) { return e.name; } };
    const result = {
      internals: attempt(() => typeof window.parent.__PALVIX_INTERNALS__.invoke),
      parentDocument: attempt(() => window.parent.document.title),
      messageHandler: attempt(() => typeof window.webkit?.messageHandlers?.palvixIpc),
    };
    // A well-formed request: only the frame it comes from is wrong.
    fetch("palvix-ipc://localhost/greet", {
      method: "POST",
      body: '{"name":"preview"}',
      headers: {
        "Content-Type": "application/json",
        "Palvix-Callback": "1",
        "Palvix-Error": "2",
        "Palvix-Invoke-Key": "abcdefghij0123456789",
      },
    }).then(
      async (response) => done({ ...result, bridge: await response.text() }),
      (e) => done({ ...result, bridge: "network error " + e.name }),
    );`);
  await driver.switchTo().defaultContent();
  return attempts;
}

const NOTHING_REACHED = {
  internals: "SecurityError",
  parentDocument: "SecurityError",
  messageHandler: "undefined",
  bridge: '"bridge requests are accepted only from the window\'s main frame"',
};

test("the preview shows the PDF in the web view's viewer, from an origin of its own", async () => {
  const src = await driver.findElement(By.css("iframe.pdf-preview")).getAttribute("src");
  assert.match(src, /^palvix-preview:\/\/frame\//);
  await enterPreview();
  assert.equal(await driver.executeScript(`return window.origin`), "palvix-preview://frame");
  await driver.switchTo().frame(await driver.findElement(By.css("iframe")));
  await driver.wait(
    async () =>
      (await driver.executeScript(`return window.PDFViewerApplication?.pagesCount ?? 0`)) === 3,
    60000,
    "the viewer never showed the document's pages",
  );
  await driver.switchTo().defaultContent();
});

test("script in the preview frame reaches neither the page's internals nor the bridge", async () => {
  await enterPreview();
  assert.deepEqual(await reachFromPreview(), NOTHING_REACHED);
  // The main frame still reaches the host.
  assert.deepEqual(await app.invoke("greet", { name: "page" }), {
    ok: true,
    value: "Hello, page! This came from C++.",
  });
});

// The handle of the web view the window lays over the preview frame for a file on disk, once it
// shows the document (the window may hold another, made ahead for the next file); null when
// there is none. Leaves WebDriver in the page's view.
async function ownViewOf(page) {
  for (const handle of await driver.getAllWindowHandles()) {
    if (handle === page) continue;
    await driver.switchTo().window(handle);
    const shows = (await driver.executeScript(`return location.protocol`)) === "palvix-pdf:";
    await driver.switchTo().window(page);
    if (shows) return handle;
  }
  return null;
}

// Enters that view; answers the handle of the page's.
async function enterOwnView() {
  await driver.switchTo().defaultContent();
  const page = await driver.getWindowHandle();
  const view = await driver.wait(
    () => ownViewOf(page),
    60000,
    "no view of its own was laid over the preview",
  );
  await driver.switchTo().window(view);
  return page;
}

test("a file on disk is shown from the host's scheme in a view of its own, which the page's dialogs hide and which goes with the preview", async () => {
  const folder = path.join(await tempDir(), "Folder");
  await fs.mkdir(folder);
  await fs.writeFile(path.join(folder, "on-disk.pdf"), await makePdf(2, "disk"));
  await clearList(app);
  await app.answerDialogs(folder);
  await button("Select folder").click();
  await waitForText(app, ".preview-header h1", "on-disk.pdf");
  const frame =
    await driver.executeScript(`const frame = document.querySelector("iframe.pdf-preview");
    return { src: frame.src, shows: frame.contentDocument?.URL };`);
  assert.match(frame.src, /^palvix-pdf:\/\//);
  // The page's frame itself loads nothing.
  assert.equal(frame.shows, "about:blank");

  const page = await enterOwnView();
  const reached = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const result = {
      topLevel: window.parent === window,
      internals: typeof window.__PALVIX_INTERNALS__,
      messageHandler: typeof window.webkit?.messageHandlers?.palvixIpc,
    };
    fetch("palvix-ipc://localhost/greet", {
      method: "POST",
      body: '{"name":"preview"}',
      headers: {
        "Content-Type": "application/json",
        "Palvix-Callback": "1",
        "Palvix-Error": "2",
        "Palvix-Invoke-Key": "abcdefghij0123456789",
      },
    }).then(
      async (response) => done({ ...result, bridge: await response.text() }),
      (e) => done({ ...result, bridge: "network error " + e.name }),
    );`);
  assert.deepEqual(reached, {
    topLevel: true,
    internals: "undefined",
    messageHandler: "undefined",
    bridge: NOTHING_REACHED.bridge,
  });
  const visibility = (expected, message) =>
    driver.wait(
      async () => (await driver.executeScript(`return document.visibilityState`)) === expected,
      20000,
      message,
    );
  await visibility("visible", "the preview's view is not shown");

  // A dialog of the page lies over the preview: the view steps aside until it closes.
  await driver.switchTo().window(page);
  await actionButton("Delete").click();
  await waitInPage(app, `return !!document.querySelector(".confirm-modal")`);
  const view = await ownViewOf(page);
  await driver.switchTo().window(view);
  await visibility("hidden", "the preview's view stayed over the page's dialog");
  await driver.switchTo().window(page);
  await button("Cancel").click();
  await driver.switchTo().window(view);
  await visibility("visible", "the preview's view did not come back after the dialog");

  // The preview moves on: its view goes with it.
  await driver.switchTo().window(page);
  await clearList(app);
  await driver.wait(
    async () => !(await driver.getAllWindowHandles()).includes(view),
    20000,
    "the preview's view outlived the preview",
  );
  assert.equal(await ownViewOf(page), null);
});

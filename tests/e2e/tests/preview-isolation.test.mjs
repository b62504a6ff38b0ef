// The preview shows untrusted PDFs with the web view's own viewer, in a web view of its own laid
// over the page's preview frame (its web process ends with the preview). Whatever runs in the
// frame or in that view must not reach the page's internals or the host's bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { launchApp, By } from "../harness/app.mjs";
import { clipboardText, findWindow, pressKeys } from "../harness/x11.mjs";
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
let page;
const { button, actionButton } = controls(() => driver);

before(async () => {
  app = await launchApp();
  driver = app.driver;
  page = await driver.getWindowHandle();
});
after(async () => {
  await app?.quit();
});

// A well-formed bridge request: only where it comes from is wrong.
const BRIDGE_REQUEST = `fetch("palvix-ipc://localhost/greet", {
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
  );`;
const BRIDGE_REFUSED = '"bridge requests are accepted only from the window\'s main frame"';

// The handle of the view laid over the preview that shows `document` (the window may hold
// another, made ahead for the next file); null when there is none. Leaves WebDriver in the page.
async function viewShowing(document) {
  for (const handle of await driver.getAllWindowHandles()) {
    if (handle === page) continue;
    await driver.switchTo().window(handle);
    const shows = (await driver.executeScript(`return location.href`)) === document;
    await driver.switchTo().window(page);
    if (shows) return handle;
  }
  return null;
}

const visibility = (expected, message) =>
  driver.wait(
    async () => (await driver.executeScript(`return document.visibilityState`)) === expected,
    20000,
    message,
  );

const cases = [
  {
    name: "a dropped file, handed to the host",
    add: async (file) => {
      await chooseFiles(app, [{ name: "untrusted.pdf", bytes: file }]);
      return "untrusted.pdf";
    },
    frameSource: /^palvix-preview:\/\/frame\/\d+$/,
    document: (src) => `${src}/document`,
  },
  {
    name: "a file on disk, from the host's scheme",
    add: async (file) => {
      const folder = path.join(await tempDir(), "Folder");
      await fs.mkdir(folder);
      await fs.writeFile(path.join(folder, "on-disk.pdf"), file);
      await app.answerDialogs(folder);
      await button("Select folder").click();
      return "on-disk.pdf";
    },
    frameSource: /^palvix-pdf:\/\/[0-9a-f]+\/on-disk\.pdf$/,
    document: (src) => src,
  },
];

for (const c of cases) {
  test(`${c.name} shows in a view of its own that reaches nothing, steps aside for the page's dialogs and goes with the preview`, async () => {
    await clearList(app);
    const name = await c.add(await makePdf(3, "untrusted"));
    await waitForText(app, ".preview-header h1", name);
    const src = await driver.executeScript(
      `return document.querySelector("iframe.pdf-preview").src`,
    );
    assert.match(src, c.frameSource);

    const view = await driver.wait(
      () => viewShowing(c.document(src)),
      60000,
      "no view of its own showed the file",
    );
    await driver.switchTo().window(view);
    await driver.switchTo().frame(await driver.findElement(By.css("iframe")));
    await driver.wait(
      async () =>
        (await driver.executeScript(`return window.PDFViewerApplication?.pagesCount ?? 0`)) === 3,
      60000,
      "the viewer never showed the document's pages",
    );
    await driver.switchTo().defaultContent();
    const reached = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const result = {
        topLevel: window.parent === window,
        internals: typeof window.__PALVIX_INTERNALS__,
        messageHandler: typeof window.webkit?.messageHandlers?.palvixIpc,
      };
      ${BRIDGE_REQUEST}`);
    assert.deepEqual(reached, {
      topLevel: true,
      internals: "undefined",
      messageHandler: "undefined",
      bridge: BRIDGE_REFUSED,
    });
    await visibility("visible", "the preview's view is not shown");

    // Focus on the page's frame, as Tab moves it there, goes on to the view: keys reach the viewer.
    await driver.switchTo().window(page);
    await driver.executeScript(`document.querySelector("iframe.pdf-preview").focus()`);
    await driver.wait(
      async () => !(await driver.executeScript(`return document.hasFocus()`)),
      20000,
      "the keyboard focus did not leave the page for the preview's view",
    );

    // A dialog of the page lies over the preview: the view steps aside until it closes.
    await driver.switchTo().window(page);
    await actionButton("Delete").click();
    await waitInPage(app, `return !!document.querySelector(".confirm-modal")`);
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
  });
}

test("script in the preview frame reaches neither the page's internals nor the bridge", async () => {
  await clearList(app);
  await chooseFiles(app, [{ name: "framed.pdf", bytes: await makePdf(1, "framed") }]);
  await waitForText(app, ".preview-header h1", "framed.pdf");
  await driver.switchTo().frame(await driver.findElement(By.css("iframe.pdf-preview")));
  const reached = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const attempt = (f) => { try { return String(f()); } catch (e) { return e.name; } };
    const result = {
      origin: window.origin,
      internals: attempt(() => typeof window.parent.__PALVIX_INTERNALS__.invoke),
      parentDocument: attempt(() => window.parent.document.title),
      messageHandler: attempt(() => typeof window.webkit?.messageHandlers?.palvixIpc),
    };
    ${BRIDGE_REQUEST}`);
  await driver.switchTo().defaultContent();
  assert.deepEqual(reached, {
    origin: "palvix-preview://frame",
    internals: "SecurityError",
    parentDocument: "SecurityError",
    messageHandler: "undefined",
    bridge: BRIDGE_REFUSED,
  });
  // The main frame still reaches the host.
  assert.deepEqual(await app.invoke("greet", { name: "page" }), {
    ok: true,
    value: "Hello, page! This came from C++.",
  });
});

test("Tab onto the preview hands it the keys: Copy takes the text selected there", async () => {
  await clearList(app);
  await chooseFiles(app, [{ name: "copied.pdf", bytes: await makePdf(1, "copied") }]);
  await waitForText(app, ".preview-header h1", "copied.pdf");
  const src = await driver.executeScript(`return document.querySelector("iframe.pdf-preview").src`);
  const view = await driver.wait(() => viewShowing(`${src}/document`), 60000, "no preview view");
  await driver.switchTo().window(view);
  await driver.switchTo().frame(await driver.findElement(By.css("iframe")));
  await driver.wait(
    () =>
      driver.executeScript(`const span = [...document.querySelectorAll(".textLayer span")]
          .find((each) => each.textContent.includes("copied page 1"));
        if (!span) return false;
        const range = document.createRange();
        range.selectNodeContents(span);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        return true;`),
    60000,
    "the preview's text was never selected",
  );
  // WebDriver's switch gives the page the keys; focus on its frame, as Tab puts it there, must
  // hand them on to the view, which the page sees as its own focus going.
  await driver.switchTo().window(page);
  await driver.wait(
    () => driver.executeScript(`return document.hasFocus()`),
    20000,
    "the page never had the keys",
  );
  await driver.executeScript(`document.querySelector("iframe.pdf-preview").focus()`);
  await driver.wait(
    async () => !(await driver.executeScript(`return document.hasFocus()`)),
    20000,
    "the keys stayed with the page",
  );
  await pressKeys(await findWindow("Palvix"), "ctrl+c");
  await driver.wait(
    async () => (await clipboardText()).includes("copied page 1"),
    20000,
    "Copy did not take the preview's selected text",
  );
});

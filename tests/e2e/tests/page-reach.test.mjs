// The window shows the app's own documents and nothing else: links and scripts cannot take the
// main frame away, links the user follows open in the system browser, and the host's scripts
// (the invoke key among them) never enter a document of another origin.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { PDFDocument, PDFName, PDFString } from "pdf-lib";
import { launchApp, By } from "../harness/app.mjs";
import { chooseFiles, clearList, makePdf, tempDir, waitForText } from "../harness/ui.mjs";

let app;
let log;

before(async () => {
  log = path.join(await tempDir("palvix-navigation-"), "navigation.log");
  app = await launchApp({ env: { PALVIX_TEST_NAVIGATION_LOG: log } });
});
after(async () => {
  await app?.quit();
  await fs.rm(path.dirname(log), { recursive: true, force: true });
});

// Waits until the window has logged `line` ("refused <address>" or "opened <address>").
async function waitForLogLine(line, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const lines = (await fs.readFile(log, "utf8").catch(() => "")).split("\n");
    if (lines.includes(line)) return;
    if (Date.now() > deadline) throw new Error(`never logged "${line}"; log: ${lines.join(" | ")}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The app's document is still the one that was marked: nothing replaced it.
async function assertAppStayed(mark) {
  await app.driver.switchTo().defaultContent();
  assert.deepEqual(
    await app.driver.executeScript(`return {
      mark: window.__reachMark ?? null,
      origin: location.origin,
      internals: typeof window.__PALVIX_INTERNALS__,
      pane: document.querySelector(".file-pane") !== null,
    }`),
    { mark, origin: "palvix://localhost", internals: "object", pane: true },
  );
}

async function markDocument(mark) {
  await app.driver.executeScript(`window.__reachMark = arguments[0]`, mark);
}

// A one-page PDF whose whole page is a link to `url`.
async function pdfWithLink(url) {
  const document = await PDFDocument.create();
  const page = document.addPage([300, 400]);
  const link = document.context.obj({
    Type: "Annot",
    Subtype: "Link",
    Rect: [0, 0, 300, 400],
    Border: [0, 0, 0],
    A: { Type: "Action", S: "URI", URI: PDFString.of(url) },
  });
  page.node.set(PDFName.of("Annots"), document.context.obj([document.context.register(link)]));
  return document.save();
}

test("navigations of the main frame away from the app's origin are refused", async () => {
  await markDocument("scripted");
  for (const target of [
    "https://example.org/scripted",
    // Allowed for the preview's frames, so held back when its answer arrives.
    "palvix-preview://frame/",
    // The app scheme answers any host with the entry document, but of another origin.
    "palvix://elsewhere/",
  ]) {
    await app.driver.executeScript(`location.href = arguments[0]`, target);
    await waitForLogLine(`refused ${target}`);
    await assertAppStayed("scripted");
  }
});

test("a link the user follows opens in the system browser, and the app stays", async () => {
  await markDocument("link");
  await app.driver.executeScript(`
    const link = document.createElement("a");
    link.id = "reach-link";
    link.href = "https://example.org/followed";
    link.textContent = "a link";
    document.body.prepend(link);`);
  await app.driver.findElement(By.id("reach-link")).click();
  await waitForLogLine("opened https://example.org/followed");
  await assertAppStayed("link");
});

// The preview shows a PDF in a web view of its own, laid over the page's frame.
const linkCases = [
  {
    name: "a dropped PDF",
    url: "https://example.org/from-pdf",
    add: async (bytes) => {
      await chooseFiles(app, [{ name: "linked.pdf", bytes }]);
      return "linked.pdf";
    },
    shows: /^palvix-preview:\/\/frame\/\d+\/document$/,
  },
  {
    name: "a PDF on disk",
    url: "https://example.org/from-disk",
    add: async (bytes) => {
      const folder = path.join(path.dirname(log), "linked");
      await fs.mkdir(folder);
      await fs.writeFile(path.join(folder, "linked-on-disk.pdf"), bytes);
      await app.answerDialogs(folder);
      await app.driver.findElement(By.xpath(`//button[text()="Select folder"]`)).click();
      return "linked-on-disk.pdf";
    },
    shows: /^palvix-pdf:\/\/[0-9a-f]+\/linked-on-disk\.pdf$/,
  },
];

for (const c of linkCases) {
  test(`a link in ${c.name} opens in the system browser, and the preview and the app stay`, async () => {
    await markDocument(c.name);
    await clearList(app);
    const name = await c.add(await pdfWithLink(c.url));
    await waitForText(app, ".preview-header h1", name);
    const driver = app.driver;
    const page = await driver.getWindowHandle();
    // Into the preview's view, then into its viewer's frame, once that shows the link.
    const intoViewer = async () => {
      for (const handle of await driver.getAllWindowHandles()) {
        if (handle === page) continue;
        await driver.switchTo().window(handle);
        if (!c.shows.test(await driver.executeScript(`return location.href`))) continue;
        const frames = await driver.findElements(By.css("iframe"));
        if (frames.length === 0) continue;
        await driver.switchTo().frame(frames[0]);
        if ((await driver.findElements(By.css(".annotationLayer a[href]"))).length > 0) return true;
      }
      await driver.switchTo().window(page);
      return false;
    };
    await driver.wait(intoViewer, 60000, "the preview never showed the link");
    await (await driver.findElements(By.css(".annotationLayer a[href]")))[0].click();
    await waitForLogLine(`opened ${c.url}`);
    await driver.switchTo().defaultContent();
    assert.match(await driver.executeScript(`return location.href`), c.shows);
    await driver.switchTo().window(page);
    await assertAppStayed(c.name);
  });
}

test("the host's scripts stay out of a document of another origin", async () => {
  const other = await launchApp({ env: { PALVIX_TEST_MAIN_FRAME_ANYWHERE: "1" } });
  const reach = () =>
    other.driver.executeScript(`return {
      origin: location.origin,
      internals: typeof window.__PALVIX_INTERNALS__,
      sharedBytes: typeof window.__palvixSharedBytes,
      messageHandler: typeof window.webkit?.messageHandlers?.palvixIpc,
    }`);
  try {
    // The same entry document, served to another host of the app scheme.
    await other.driver.get("palvix://elsewhere/");
    assert.deepEqual(await reach(), {
      origin: "palvix://elsewhere",
      internals: "undefined",
      sharedBytes: "undefined",
      messageHandler: "undefined",
    });
    await other.driver.get("palvix://localhost/");
    assert.deepEqual(await reach(), {
      origin: "palvix://localhost",
      internals: "object",
      sharedBytes: "undefined",
      messageHandler: "undefined",
    });
  } finally {
    await other.quit();
  }
});

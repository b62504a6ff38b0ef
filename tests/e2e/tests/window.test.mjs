// The window and the document it shows, served from the executable's own assets.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { launchApp, appBinary } from "../harness/app.mjs";
import { findWindow, windowGeometry } from "../harness/x11.mjs";

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app?.quit();
});

test("the window is titled Palvix and opens at 1800 by 800", async () => {
  const id = await findWindow("Palvix");
  assert.deepEqual(await windowGeometry(id), { width: 1800, height: 800 });
});

test("the document head: language, title, viewport and one applied stylesheet", async () => {
  assert.equal(await app.driver.getTitle(), "Palvix");
  const head = await app.driver.executeScript(`return {
    lang: document.documentElement.lang,
    charset: document.characterSet,
    viewport: document.querySelector('meta[name="viewport"]')?.content,
    stylesheets: document.querySelectorAll('link[rel="stylesheet"]').length,
    background: getComputedStyle(document.body).backgroundColor,
    origin: location.origin,
  }`);
  assert.deepEqual(head, {
    lang: "en",
    charset: "UTF-8",
    viewport: "width=device-width, initial-scale=1",
    stylesheets: 1,
    background: "rgb(246, 247, 248)",
    origin: "palvix://localhost",
  });
});

test("app scheme answers: fallbacks, types, origin header and no policy", async () => {
  const answers = await app.inPage(`
    const entry = await (await fetch("/")).text();
    const out = {};
    for (const p of ["/missing.js", "/404", "/index.txt", "/no-such-page/"]) {
      const r = await fetch(p);
      const body = await r.text();
      out[p] = {
        status: r.status,
        type: r.headers.get("content-type"),
        isEntry: body === entry,
        allowOrigin: r.headers.get("access-control-allow-origin"),
        policy: r.headers.get("content-security-policy"),
      };
    }
    out.notFoundText = (await (await fetch("/404")).text()).includes("This page could not be found.");
    done(out);
  `);
  const common = {
    status: 200,
    allowOrigin: "palvix://localhost",
    policy: null,
  };
  assert.deepEqual(answers["/missing.js"], {
    ...common,
    type: "text/html",
    isEntry: true,
  });
  assert.deepEqual(answers["/no-such-page/"], {
    ...common,
    type: "text/html",
    isEntry: true,
  });
  assert.deepEqual(answers["/404"], {
    ...common,
    type: "text/html",
    isEntry: false,
  });
  assert.deepEqual(answers["/index.txt"], {
    ...common,
    type: "text/plain",
    isEntry: false,
  });
  assert.equal(answers.notFoundText, true);
});

test("the invoke key is not readable from the page", async () => {
  const exposed = await app.driver.executeScript(`
    const internals = window.__PALVIX_INTERNALS__;
    return Object.getOwnPropertyNames(internals).filter((k) => /key/i.test(k));
  `);
  assert.deepEqual(exposed, []);
});

test("a copied executable still shows its UI: nothing is read from the build folder", async () => {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), "palvix-copy-"));
  const copy = path.join(dir, "elsewhere");
  await fs.copyFile(appBinary, copy);
  await fs.chmod(copy, 0o755);
  const other = await launchApp({ binary: copy });
  try {
    assert.equal(await other.driver.getTitle(), "Palvix");
    const text = await other.driver.executeScript("return document.body.innerText");
    assert.match(text, /No PDF selected/);
  } finally {
    await other.quit();
    await fs.rm(dir, { recursive: true, force: true });
  }
});

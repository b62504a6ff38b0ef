// The updater plugin from the page: check against a local HTTPS server, a signed download with
// its progress channel, and the installer's refusal to touch a folder that is no Palvix bundle.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { launchApp } from "../harness/app.mjs";
import { appVersion, newerVersion } from "../harness/version.mjs";
import {
  makeUpdateWork,
  signFile,
  startUpdateServer,
  updaterSwitches,
} from "../harness/update_server.mjs";

const run = promisify(execFile);

let work, ca, key, server, served, arch;
before(async () => {
  ({ work, ca, key, arch } = await makeUpdateWork("palvix-updater-"));
  served = path.join(work, "served");
  await fs.mkdir(path.join(served, "palvix"), { recursive: true });
  server = await startUpdateServer(ca, served);

  // A small signed package: one top folder holding a marker, as a release carries.
  const stage = path.join(work, "stage", "palvix");
  await fs.mkdir(stage, { recursive: true });
  await fs.writeFile(path.join(stage, ".palvix-bundle"), `Palvix ${newerVersion}\n`);
  await fs.writeFile(path.join(stage, "payload.bin"), Buffer.alloc(200000, 7));
  const pkg = path.join(served, "palvix", `palvix-${newerVersion}.tar.gz`);
  await run("tar", ["-czf", pkg, "-C", path.join(work, "stage"), "palvix"]);
  const signature = await signFile(key, pkg, `Palvix ${newerVersion} linux-${arch}`);
  const manifest = {
    version: `v${newerVersion}`,
    notes: "Faster joins",
    pub_date: "2026-12-01T12:00:00Z",
    platforms: {
      [`linux-${arch}`]: {
        url: `${server.url}/palvix/palvix-${newerVersion}.tar.gz`,
        signature,
      },
    },
  };
  await fs.writeFile(path.join(served, "palvix", "latest.json"), JSON.stringify(manifest));
});
after(async () => {
  await server?.close();
  await fs.rm(work, { recursive: true, force: true });
});

const updaterEnv = (endpoints) => updaterSwitches({ server, key, ca, endpoints });

test("check, download with progress events, and a refused install", async () => {
  // The first endpoint is unreachable; the second answers.
  const app = await launchApp({
    env: updaterEnv(["https://127.0.0.1:9/palvix/latest.json", `${server.url}/palvix/latest.json`]),
  });
  try {
    const result = await app.inPage(`
      const internals = window.__PALVIX_INTERNALS__;
      const update = await internals.invoke("plugin:updater|check", {});
      const events = [];
      let ended = false;
      const channelId = internals.transformCallback((m) => {
        if (m.end) ended = true; else events.push(m);
      });
      const bytesRid = await internals.invoke("plugin:updater|download", {
        rid: update.rid, onEvent: "__CHANNEL__:" + channelId });
      const install = await internals.invoke("plugin:updater|install", {
        updateRid: update.rid, bytesRid }).then(() => "installed", (e) => e);
      await new Promise((r) => setTimeout(r, 200));
      done({ update, keys: JSON.stringify(Object.keys(update)), events, ended, bytesRid, install });
    `);
    assert.equal(result.update.currentVersion, appVersion);
    assert.equal(result.update.version, newerVersion);
    assert.equal(result.update.date, "2026-12-01T12:00:00Z");
    assert.equal(result.update.body, "Faster joins");
    // Key order as the page sees it (WebDriver's own serialisation reorders objects).
    assert.equal(result.keys, '["rid","currentVersion","version","date","body","rawJson"]');
    const kinds = result.events.map((e) => e.message.event);
    assert.equal(kinds[0], "Started");
    assert.equal(kinds.at(-1), "Finished");
    assert.ok(kinds.slice(1, -1).every((k) => k === "Progress"));
    assert.deepEqual(
      result.events.map((e) => e.index),
      kinds.map((_, i) => i),
    );
    const downloaded = result.events
      .filter((e) => e.message.event === "Progress")
      .reduce((sum, e) => sum + e.message.data.chunkLength, 0);
    const size = (await fs.stat(path.join(served, "palvix", `palvix-${newerVersion}.tar.gz`))).size;
    assert.equal(downloaded, size);
    assert.equal(result.events[0].message.data.contentLength, size);
    assert.equal(result.ended, true);
    assert.equal(typeof result.bytesRid, "number");
    // The test build runs from the build folder, which carries no bundle marker.
    assert.match(
      result.install,
      /^Refusing to replace `.*`: it is not a Palvix application folder$/,
    );
  } finally {
    await app.quit();
  }
});

test("a tampered package fails verification and is not stored", async () => {
  const app = await launchApp({
    env: updaterEnv([`${server.url}/palvix/latest.json`]),
  });
  const pkg = path.join(served, "palvix", `palvix-${newerVersion}.tar.gz`);
  const original = await fs.readFile(pkg);
  try {
    const tampered = Buffer.from(original);
    tampered[tampered.length - 10] ^= 0xff;
    await fs.writeFile(pkg, tampered);
    const outcome = await app.inPage(`
      const internals = window.__PALVIX_INTERNALS__;
      const update = await internals.invoke("plugin:updater|check", {});
      const channelId = internals.transformCallback(() => {});
      done(await internals.invoke("plugin:updater|download_and_install", {
        rid: update.rid, onEvent: "__CHANNEL__:" + channelId }).then(() => "ok", (e) => e));
    `);
    assert.equal(outcome, "The signature verification failed");
  } finally {
    await fs.writeFile(pkg, original);
    await app.quit();
  }
});

test("a check where every endpoint answers 404 fails with the fixed message", async () => {
  const app = await launchApp({
    env: updaterEnv([`${server.url}/missing/latest.json`, `${server.url}/gone/latest.json`]),
  });
  try {
    const outcome = await app.inPage(`
      done(await window.__PALVIX_INTERNALS__.invoke("plugin:updater|check", {})
        .then((v) => ({ ok: v }), (e) => ({ error: e })));
    `);
    assert.deepEqual(outcome, {
      error: "Could not fetch a valid release JSON from the remote",
    });
  } finally {
    await app.quit();
  }
});

// The whole update loop, once: the current version installed in a folder finds the next one on a
// local HTTPS server, downloads and installs it through the settings card, and restarts into it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";
import { launchApp, By, until } from "../harness/app.mjs";
import { makeUpdateWork, startUpdateServer, updaterSwitches } from "../harness/update_server.mjs";
import { appVersion, newerVersion } from "../harness/version.mjs";

const run = promisify(execFile);
const root = fileURLToPath(new URL("../../..", import.meta.url));
const releaseScript = path.join(root, "scripts/release");
const mainBuild = path.dirname(path.dirname(process.env.PALVIX_APP));

let work, ca, key, server;
before(async () => {
  ({ work, ca, key } = await makeUpdateWork("palvix-update-"));
  await fs.mkdir(path.join(work, "served"));
  server = await startUpdateServer(ca, path.join(work, "served"));
});
after(async () => {
  await server?.close();
  await run("pkill", ["-f", path.join(work, "install")]).catch(() => {});
  await fs.rm(work, { recursive: true, force: true });
});

async function release(args, dist) {
  await run(releaseScript, args, {
    env: { ...process.env, DIST_DIR: dist },
    maxBuffer: 64 * 1024 * 1024,
  });
}

async function waitFor(condition, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = await condition();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 250));
  }
  throw new Error(`timed out waiting for ${what}`);
}

test(
  `${appVersion} updates itself to ${newerVersion} and restarts into it`,
  { timeout: 30 * 60 * 1000 },
  async () => {
    // The newer version is the test build packed by the release script as that version (it
    // reports the version its folder's marker names), served with its manifest.
    const served = path.join(work, "served", "palvix");
    await release(
      [
        "--test-build",
        "--no-build",
        "--version",
        newerVersion,
        "--build-dir",
        mainBuild,
        key.sec,
        `${server.url}/palvix`,
      ],
      served,
    );
    const manifest = JSON.parse(await fs.readFile(path.join(served, "latest.json"), "utf8"));
    const arch = (await run("uname", ["-m"])).stdout.trim();
    const platform = manifest.platforms[`linux-${arch}`];
    assert.equal(manifest.version, newerVersion);
    assert.equal(platform.url, `${server.url}/palvix/palvix-${newerVersion}-linux-${arch}.tar.gz`);
    const sigText = await fs.readFile(
      path.join(served, `palvix-${newerVersion}-linux-${arch}.tar.gz.sig`),
    );
    assert.equal(platform.signature, sigText.toString("base64"));

    // The current test build is packed the same way and unpacked into an install folder.
    const distCurrent = path.join(work, "dist-current");
    await release(
      ["--test-build", "--no-build", "--build-dir", mainBuild, key.sec, "https://unused"],
      distCurrent,
    );
    const install = path.join(work, "install");
    await fs.mkdir(install);
    const tarball = path.join(distCurrent, `palvix-${appVersion}-linux-${arch}.tar.gz`);
    const listing = (await run("tar", ["-tzf", tarball])).stdout.split("\n").filter(Boolean);
    assert.ok(
      listing.every((entry) => entry.startsWith("palvix/")),
      "one top folder",
    );
    await run("tar", ["-xzf", tarball, "-C", install]);
    const bundle = path.join(install, "palvix");
    assert.equal(
      await fs.readFile(path.join(bundle, ".palvix-bundle"), "utf8"),
      `Palvix ${appVersion}\n`,
    );

    const started = path.join(work, "started.log");
    const app = await launchApp({
      binary: path.join(bundle, "palvix"),
      env: {
        ...updaterSwitches({ server, key, ca }),
        PALVIX_TEST_STARTED_FILE: started,
      },
    });
    try {
      const driver = app.driver;
      await driver.findElement(By.css("button.settings-btn")).click();
      await driver.findElement(By.css("button.update-check-btn")).click();
      const message = await driver.wait(
        until.elementLocated(By.css(".update-message.update-available")),
        30000,
      );
      assert.equal(await message.getText(), `Version ${newerVersion} is available!`);
      await driver.findElement(By.css("button.update-install-btn")).click();

      // The page is gone with the old process; the new one reports its version when it starts.
      const lines = await waitFor(
        async () => {
          const text = await fs.readFile(started, "utf8").catch(() => "");
          const all = text.split("\n").filter(Boolean);
          return all.length >= 2 ? all : null;
        },
        120000,
        "the restarted app",
      );
      assert.deepEqual(lines, [appVersion, newerVersion]);
    } finally {
      await app.quit();
    }

    assert.equal(
      await fs.readFile(path.join(bundle, ".palvix-bundle"), "utf8"),
      `Palvix ${newerVersion}\n`,
    );
    assert.deepEqual(await fs.readdir(path.join(bundle, "web-extensions")), [
      "libpalvix-page-extension.so",
    ]);
    // Nothing but the bundle is left beside it, and the download went through the server.
    assert.deepEqual(await fs.readdir(install), ["palvix"]);
    assert.ok(server.requests.includes(`/palvix/palvix-${newerVersion}-linux-${arch}.tar.gz`));
  },
);

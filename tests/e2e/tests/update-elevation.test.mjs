// The administrator step of an update beside a live window: an installed folder that only root
// may write takes the step, and a stand-in for pkexec holds it until the test has seen the window
// answer, then runs the installed executable's install mode for real.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { launchApp, By, until } from "../harness/app.mjs";
import { waitForFile } from "../harness/ui.mjs";
import {
  installTestBuild,
  makeProtectedDir,
  makeUpdateWork,
  signFile,
  startUpdateServer,
  updaterSwitches,
} from "../harness/update_server.mjs";
import { appVersion, newerVersion } from "../harness/version.mjs";

const run = promisify(execFile);

let work, installed, ca, key, server, bundle, standIn;
before(async () => {
  let arch;
  ({ work, ca, key, arch } = await makeUpdateWork("palvix-elevation-"));
  const served = path.join(work, "served", "palvix");
  await fs.mkdir(served, { recursive: true });
  server = await startUpdateServer(ca, path.join(work, "served"));

  const stage = path.join(work, "stage", "palvix");
  await fs.mkdir(stage, { recursive: true });
  await fs.writeFile(path.join(stage, ".palvix-bundle"), `Palvix ${newerVersion}\n`);
  await fs.writeFile(path.join(stage, "palvix"), "#!/bin/sh\nexit 0\n", { mode: 0o755 });
  const pkg = path.join(served, "whole.tar.gz");
  await run("tar", ["-czf", pkg, "-C", path.join(work, "stage"), "palvix"]);
  const comment = `Palvix ${newerVersion} linux-${arch}`;
  const signature = await signFile(key, pkg, comment);
  const url = `${server.url}/palvix/whole.tar.gz`;
  const manifest = { version: newerVersion, platforms: { [`linux-${arch}`]: { url, signature } } };
  await fs.writeFile(path.join(served, "latest.json"), JSON.stringify(manifest));

  installed = await makeProtectedDir("palvix-elevation-");
  bundle = path.join(installed, "palvix");
  await installTestBuild(bundle, appVersion);

  // Plays pkexec: says it was asked, waits for the go-ahead, then runs what it was given.
  standIn = path.join(work, "pkexec-stand-in");
  await fs.writeFile(
    standIn,
    `#!/bin/sh\necho "$@" > '${work}/asked'\n` +
      `while [ ! -e '${work}/go' ]; do sleep 0.1; done\nexec "$@"\n`,
    { mode: 0o755 },
  );
});

after(async () => {
  await server?.close();
  await fs.rm(work, { recursive: true, force: true });
  if (installed) await fs.rm(installed, { recursive: true, force: true });
});

test("the window answers while the administrator step runs", async () => {
  const app = await launchApp({
    binary: path.join(bundle, "palvix"),
    env: {
      ...updaterSwitches({ server, key, ca }),
      PALVIX_TEST_ELEVATION_PROGRAM: standIn,
      PALVIX_TEST_REFUSE_BUNDLE_MOVE: "1",
    },
  });
  const driver = app.driver;
  try {
    const gear = await driver.findElement(By.css("button.settings-btn"));
    await gear.click();
    await driver.findElement(By.css("button.update-check-btn")).click();
    await driver.wait(until.elementLocated(By.css("button.update-install-btn")), 30000).click();

    // The prompt is up: the window closes and reopens its card and still shows the step.
    await waitForFile(path.join(work, "asked"), true, 60000);
    const asked = await fs.readFile(path.join(work, "asked"), "utf8");
    assert.match(asked, new RegExp(`^${path.join(bundle, "palvix")} --install-update `));
    await gear.click();
    await driver.wait(
      async () => (await driver.findElements(By.css(".settings-card"))).length === 0,
    );
    await gear.click();
    const message = await driver.findElement(By.css(".update-message")).getText();
    assert.match(message, /^Downloading and installing/);
    assert.equal(
      await fs.readFile(path.join(bundle, ".palvix-bundle"), "utf8"),
      `Palvix ${appVersion}\n`,
    );

    // Answered: the install mode replaces the folder, as root.
    await fs.writeFile(path.join(work, "go"), "");
    await waitFor(
      async () =>
        (await fs.readFile(path.join(bundle, ".palvix-bundle"), "utf8")) ===
        `Palvix ${newerVersion}\n`,
    );
    // Both sides then clear their temporary folders.
    await waitFor(async () => (await fs.readdir(installed)).join() === "palvix");
  } finally {
    await app.abandon();
  }
});

async function waitFor(condition, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 100));
  }
}

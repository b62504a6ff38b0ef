// What a user sees when the update server misbehaves: packages of the wrong shape, bodies that
// never end or barely move, and a way off https. Each time the card says that the check or the
// installation failed and why, the app stays up and the installed folder is left exactly as it
// was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { promisify } from "node:util";
import { launchApp, By, until } from "../harness/app.mjs";
import {
  installTestBuild,
  makeProtectedDir,
  makeUpdateWork,
  signFile,
  startUpdateServer,
  updaterSwitches,
} from "../harness/update_server.mjs";

const run = promisify(execFile);

let work, ca, key, server, plain, arch, bundle;
// What the HTTPS server answers for the feed and for /palvix/stream.tar.gz right now.
let scenario = { feed: "file", stream: "none" };

function trickle(res) {
  res.writeHead(200, { "Content-Type": "application/octet-stream" });
  const timer = setInterval(() => res.write(" "), 1000);
  res.on("close", () => clearInterval(timer));
}

function endless(res) {
  res.writeHead(200, { "Content-Type": "application/octet-stream" });
  const block = Buffer.alloc(64 * 1024, 32);
  const pump = () => {
    while (!res.destroyed && res.write(block));
  };
  res.on("drain", pump);
  pump();
}

function answer(req, res) {
  const url = new URL(req.url, "https://x").pathname;
  const behaviour =
    url === "/palvix/latest.json"
      ? scenario.feed
      : url === "/palvix/stream.tar.gz"
        ? scenario.stream
        : "file";
  if (behaviour === "endless") endless(res);
  else if (behaviour === "trickle") trickle(res);
  else if (behaviour === "to-plain") {
    res.writeHead(302, { Location: `${plain.url}/palvix/latest.json` }).end();
  } else return false;
  return true;
}

async function signedPackage(name, tree, version = "0.2.0") {
  const stage = path.join(work, "stage", name);
  for (const [file, content] of Object.entries(tree)) {
    await fs.mkdir(path.dirname(path.join(stage, file)), { recursive: true });
    await fs.writeFile(path.join(stage, file), content, { mode: 0o755 });
  }
  const pkg = path.join(work, "served", "palvix", `${name}.tar.gz`);
  await run("tar", [
    "-czf",
    pkg,
    "-C",
    stage,
    ...new Set(Object.keys(tree).map((f) => f.split("/")[0])),
  ]);
  // Signed as the release script signs a release (the offered one unless told otherwise).
  const comment = `Palvix ${version} linux-${arch}`;
  return signFile(key, pkg, comment);
}

async function writeFeed(dir, url, signature) {
  const manifest = { version: "0.2.0", platforms: { [`linux-${arch}`]: { url, signature } } };
  await fs.writeFile(path.join(dir, "palvix", "latest.json"), JSON.stringify(manifest));
}

// Every file of the installed folder with its size, mode and modification time.
async function snapshot(dir) {
  const out = [];
  for (const entry of await fs.readdir(dir, { recursive: true })) {
    const st = await fs.lstat(path.join(dir, entry));
    out.push(`${entry} ${st.size} ${st.mode} ${st.mtimeMs}`);
  }
  return out.sort();
}

before(async () => {
  ({ work, ca, key, arch } = await makeUpdateWork("palvix-refusals-"));
  await fs.mkdir(path.join(work, "served", "palvix"), { recursive: true });
  await fs.mkdir(path.join(work, "plain", "palvix"), { recursive: true });
  server = await startUpdateServer(ca, path.join(work, "served"), answer);

  const plainRoot = path.join(work, "plain");
  const plainServer = http.createServer(async (req, res) => {
    const file = path.join(plainRoot, new URL(req.url, "http://x").pathname);
    const body = await fs.readFile(file).catch(() => null);
    if (body) res.writeHead(200, { "Content-Length": body.length }).end(body);
    else res.writeHead(404).end();
  });
  await new Promise((resolve) => plainServer.listen(0, "127.0.0.1", resolve));
  plain = {
    url: `http://127.0.0.1:${plainServer.address().port}`,
    close: () => new Promise((resolve) => plainServer.close(resolve)),
  };

  // The installed 0.1.0: the test build in a folder laid out as a release.
  bundle = path.join(work, "install", "palvix");
  await installTestBuild(bundle, "0.1.0");
});

after(async () => {
  await server?.close();
  await plain?.close();
  await fs.rm(work, { recursive: true, force: true });
});

test("misbehaving update servers leave the app running and the installed folder unchanged", async () => {
  const whole = {
    "palvix/.palvix-bundle": "Palvix 0.2.0\n",
    "palvix/palvix": "#!/bin/sh\necho 0.2.0\n",
  };
  const packages = {
    twoTops: await signedPackage("two-tops", { ...whole, "other/evil.txt": "evil" }),
    noMarker: await signedPackage("no-marker", { "palvix/palvix": "#!/bin/sh\necho 0.2.0\n" }),
    whole: await signedPackage("whole", whole),
    older: await signedPackage("older", whole, "0.0.1"),
  };
  await fs.copyFile(
    path.join(work, "served", "palvix", "whole.tar.gz"),
    path.join(work, "plain", "palvix", "whole.tar.gz"),
  );
  // Followed, the plain feed would offer 0.2.0 with a package that installs.
  await writeFeed(path.join(work, "plain"), `${server.url}/palvix/whole.tar.gz`, packages.whole);
  const before = await snapshot(bundle);

  const app = await launchApp({
    binary: path.join(bundle, "palvix"),
    env: {
      ...updaterSwitches({ server, key, ca }),
      PALVIX_TEST_UPDATER_PACKAGE_LIMIT: String(4 * 1024 * 1024),
      PALVIX_TEST_UPDATER_STALL_SECONDS: "2",
    },
  });
  const driver = app.driver;
  // Presses the panel's button and waits for the next button to show: the state after it.
  const press = async (className) => {
    const button = await driver.findElement(By.css(`button.${className}`));
    await button.click();
    await driver.wait(until.stalenessOf(button), 30000);
    await driver.wait(until.elementLocated(By.css(".update-section button")), 60000);
    return driver.findElement(By.css(".update-message")).getText();
  };
  try {
    await driver.findElement(By.css("button.settings-btn")).click();

    const checks = [
      ["endless", /^Could not check for updates: The update feed is larger than /],
      ["trickle", /^Could not check for updates: the transfer broke off \(.+\)$/],
      ["to-plain", /^Could not check for updates: .+/],
    ];
    for (const [feed, failure] of checks) {
      scenario = { feed, stream: "none" };
      const shown = await press("update-check-btn");
      assert.match(shown, failure, feed);
      assert.deepEqual(await snapshot(bundle), before, feed);
    }

    const served = path.join(work, "served");
    const installs = [
      ["two top folders", `${server.url}/palvix/two-tops.tar.gz`, packages.twoTops, "none"],
      ["no bundle marker", `${server.url}/palvix/no-marker.tar.gz`, packages.noMarker, "none"],
      ["endless package", `${server.url}/palvix/stream.tar.gz`, packages.whole, "endless"],
      ["trickling package", `${server.url}/palvix/stream.tar.gz`, packages.whole, "trickle"],
      ["http package URL", `${plain.url}/palvix/whole.tar.gz`, packages.whole, "none"],
      [
        "older signed release",
        `${server.url}/palvix/older.tar.gz`,
        packages.older,
        "none",
        "The update package holds Palvix 0.0.1, not the offered version 0.2.0",
      ],
    ];
    for (const [name, url, signature, stream, reason = ""] of installs) {
      scenario = { feed: "file", stream };
      await writeFeed(served, url, signature);
      assert.equal(await press("update-check-btn"), "Version 0.2.0 is available!", name);
      const failure = await press("update-install-btn");
      assert.match(failure, /^The update could not be installed: .+/, name);
      assert.ok(failure.endsWith(reason), `${name}: ${failure}`);
      await driver.findElement(By.css("button.update-check-btn"));
      assert.deepEqual(await snapshot(bundle), before, name);
      assert.deepEqual(await fs.readdir(path.dirname(bundle)), ["palvix"], name);
    }
    // Still the same process, still answering.
    assert.equal(await driver.getTitle(), "Palvix");
  } finally {
    await app.quit();
  }
});

// The administrator step as pkexec runs it: the installed executable in install mode, no window,
// from a folder that only root may write. A program of the user's can run it with any file and
// any signature the release key ever made.
test("the installed executable's install mode verifies the package file itself", async () => {
  const pkg = path.join(work, "served", "palvix", "whole.tar.gz");
  const signature = (await fs.readFile(`${pkg}.sig`)).toString("base64");
  const env = { ...process.env, PALVIX_TEST_UPDATER_PUBKEY: key.pubkeyBase64 };
  const installed = await makeProtectedDir("palvix-install-mode-");
  try {
    const system = path.join(installed, "palvix");
    await fs.cp(bundle, system, { recursive: true });
    const installMode = (file, sig = signature) =>
      run(path.join(system, "palvix"), ["--install-update", file, sig], { env }).then(
        () => ({ code: 0, stderr: "" }),
        (e) => ({ code: e.code, stderr: e.stderr.trim() }),
      );
    const resign = async (comment) => {
      const copy = path.join(work, `resigned-${comment.replaceAll(" ", "_")}.tar.gz`);
      await fs.copyFile(pkg, copy);
      return [copy, await signFile(key, copy, comment)];
    };
    const before = await snapshot(system);

    const forged = path.join(work, "forged.tar.gz");
    const bytes = await fs.readFile(pkg);
    bytes[bytes.length - 5] ^= 1;
    await fs.writeFile(forged, bytes);
    const refusals = [
      [[forged, signature], "The signature verification failed"],
      [
        await resign(`Palvix 0.0.1 linux-${arch}`),
        "The update package holds Palvix 0.0.1, which is not newer than the running version 0.1.0",
      ],
      [
        await resign(`Palvix 0.2.0 windows-${arch}`),
        `The update package is made for windows-${arch}, not for this linux-${arch} computer`,
      ],
      [["/dev/zero", signature], "The update package is not a regular file"],
    ];
    for (const [[file, sig], message] of refusals) {
      assert.deepEqual(await installMode(file, sig), { code: 1, stderr: message }, message);
      assert.deepEqual(await snapshot(system), before, message);
    }

    // The same executable from a folder the user's account may write is refused before anything.
    await fs.chmod(installed, 0o777);
    const open = await installMode(pkg);
    assert.equal(open.code, 1);
    assert.match(open.stderr, /not protected from the user's account/);
    assert.deepEqual(await snapshot(system), before);
    await fs.chmod(installed, 0o755);

    assert.deepEqual(await installMode(pkg), { code: 0, stderr: "" });
    assert.equal(await fs.readFile(path.join(system, ".palvix-bundle"), "utf8"), "Palvix 0.2.0\n");
    assert.deepEqual(await fs.readdir(installed), ["palvix"]);
    for (const entry of ["", ".palvix-bundle", "palvix"]) {
      const st = await fs.lstat(path.join(system, entry));
      assert.equal(st.uid, process.getuid(), entry);
    }
  } finally {
    await fs.rm(installed, { recursive: true, force: true });
  }
});

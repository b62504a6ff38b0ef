// The command bridge from the page of the real window: every command, both transports.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { launchApp } from "../harness/app.mjs";

let app;
let dir;
before(async () => {
  app = await launchApp();
  dir = await fs.mkdtemp(path.join(os.tmpdir(), "palvix-bridge-"));
});
after(async () => {
  await app?.quit();
  await fs.rm(dir, { recursive: true, force: true });
});

test("greet answers from the host", async () => {
  assert.deepEqual(await app.invoke("greet", { name: "Ada" }), {
    ok: true,
    value: "Hello, Ada! This came from C++.",
  });
});

test("read_pdf_file answers the file's bytes", async () => {
  const file = path.join(dir, "bytes.pdf");
  const bytes = Buffer.from([0, 1, 2, 254, 255, 37, 80, 68, 70]);
  await fs.writeFile(file, bytes);
  const answer = await app.inPage(
    `const value = await window.__PALVIX_INTERNALS__.invoke("read_pdf_file", { path: args[0] });
     done({ kind: Object.prototype.toString.call(value), bytes: Array.from(new Uint8Array(value)) });`,
    file,
  );
  assert.deepEqual(answer, { kind: "[object ArrayBuffer]", bytes: [...bytes] });
});

test("folder listing and the scripted folder picker", async () => {
  const folder = path.join(dir, "listing");
  await fs.mkdir(folder);
  for (const name of ["B.pdf", "a.pdf", "A.PDF", "notes.txt"]) {
    await fs.writeFile(path.join(folder, name), "x".repeat(name.length));
  }
  await fs.mkdir(path.join(folder, "x.pdf"));
  const listed = await app.invoke("read_pdf_folder", { path: folder });
  assert.deepEqual(
    listed.value.map((f) => f.name),
    ["A.PDF", "B.pdf", "a.pdf"],
  );
  assert.deepEqual(listed.value[0], {
    name: "A.PDF",
    path: `${folder}/A.PDF`,
    size: 5,
  });

  await app.answerDialogs(folder, "cancel");
  const chosen = await app.invoke("select_pdf_folder");
  assert.equal(chosen.ok, true);
  assert.equal(chosen.value.path, folder);
  assert.equal(chosen.value.files.length, 3);
  assert.deepEqual(await app.invoke("select_pdf_folder"), {
    ok: true,
    value: null,
  });

  const missing = await app.invoke("read_pdf_folder", {
    path: path.join(dir, "nope"),
  });
  assert.deepEqual(missing, {
    ok: false,
    value: "No such file or directory (os error 2)",
  });
});

test("save, overwrite and delete through the page with typed-array bytes", async () => {
  const target = path.join(dir, "saved.pdf");
  await app.answerDialogs(target, "cancel");
  const saved = await app.inPage(
    `const bytes = new Uint8Array(300000).map((_, i) => i % 251);
     done(await window.__PALVIX_INTERNALS__.invoke("save_pdf_file", { bytes }));`,
  );
  assert.equal(saved, true);
  const written = await fs.readFile(target);
  assert.equal(written.length, 300000);
  assert.equal(written[1000], 1000 % 251);
  assert.deepEqual(await app.invoke("save_pdf_file", { bytes: [1, 2, 3] }), {
    ok: true,
    value: false,
  });
  const requests = await app.dialogRequests();
  assert.deepEqual(requests.slice(-2), [
    "save_file concatenated.pdf PDF pdf",
    "save_file concatenated.pdf PDF pdf",
  ]);

  // The answer is the written file's identity, every member a decimal string.
  const rewritten = await app.invoke("overwrite_pdf_file", { path: target, bytes: [37, 80] });
  const status = await fs.stat(target, { bigint: true });
  assert.deepEqual(rewritten, {
    ok: true,
    value: {
      dev: String(status.dev),
      ino: String(status.ino),
      size: "2",
      mtimeNs: String(status.mtimeNs),
    },
  });
  assert.deepEqual([...(await fs.readFile(target))], [37, 80]);
  assert.deepEqual(await app.invoke("delete_pdf_file", { path: target }), {
    ok: true,
    value: null,
  });
  await assert.rejects(fs.stat(target));
});

test("argument errors are refused before any dialog", async () => {
  const before = (await app.dialogRequests()).length;
  assert.deepEqual(await app.invoke("save_pdf_file", { bytes: [1, 256] }), {
    ok: false,
    value:
      "invalid args `bytes` for command `save_pdf_file`: invalid value: integer `256`, expected u8",
  });
  assert.equal((await app.dialogRequests()).length, before);
  assert.deepEqual(await app.invoke("read_pdf_file", {}), {
    ok: false,
    value:
      "invalid args `path` for command `read_pdf_file`: command read_pdf_file missing required key path",
  });
});

test("the permission gate: granted, refused and unknown commands", async () => {
  assert.deepEqual(await app.invoke("plugin:window|start_dragging"), {
    ok: false,
    value: "Command plugin:window|start_dragging not allowed by ACL",
  });
  assert.deepEqual(await app.invoke("plugin:nosuch|thing"), {
    ok: false,
    value: "Command plugin:nosuch|thing not allowed by ACL",
  });
  assert.deepEqual(await app.invoke("plugin:window|title"), {
    ok: false,
    value: "Command plugin:window|title not found",
  });
  assert.deepEqual(await app.invoke("no_such_command"), {
    ok: false,
    value: "Command no_such_command not found",
  });
  assert.deepEqual(await app.invoke("plugin:resources|close", { rid: 424242 }), {
    ok: false,
    value: "The resource id 424242 is invalid.",
  });
});

test("a request with a wrong invoke key never settles", async () => {
  const outcome = await app.inPage(`
    const response = fetch("palvix-ipc://localhost/greet", {
      method: "POST",
      body: new TextEncoder().encode(JSON.stringify({ name: "x" })),
      headers: {
        "Content-Type": "application/json",
        "Palvix-Callback": "1",
        "Palvix-Error": "2",
        "Palvix-Invoke-Key": "00000000000000000000",
      },
    }).then(() => "settled", () => "failed");
    const timeout = new Promise((r) => setTimeout(() => r("pending"), 1500));
    done(await Promise.race([response, timeout]));
  `);
  assert.equal(outcome, "pending");
});

test("the message-handler fallback carries calls when the scheme fails", async () => {
  const fallback = await launchApp({
    env: { PALVIX_TEST_UNREGISTERED_SCHEME: "palvix-ipc" },
  });
  try {
    const file = path.join(dir, "fallback.pdf");
    await fs.writeFile(file, Buffer.from([9, 8, 7]));
    assert.deepEqual(await fallback.invoke("greet", { name: "fallback" }), {
      ok: true,
      value: "Hello, fallback! This came from C++.",
    });
    const read = await fallback.inPage(
      `const v = await window.__PALVIX_INTERNALS__.invoke("read_pdf_file", { path: args[0] });
       done(Array.from(new Uint8Array(v)));`,
      file,
    );
    assert.deepEqual(read, [9, 8, 7]);
    assert.deepEqual(await fallback.invoke("plugin:window|close"), {
      ok: false,
      value: "Command plugin:window|close not allowed by ACL",
    });
  } finally {
    await fallback.quit();
  }
});

// A pattern that a shifted, truncated or zero-filled copy does not match.
const pattern = (i) => (i * 131 + (i >> 11)) & 255;

// Whether the app (a child of its WebDriver) holds one of the route's shared-memory regions.
async function holdsSharedRegion(app) {
  const pids = execFileSync("pgrep", ["-P", String(app.driverProcess.pid)], { encoding: "utf8" })
    .trim()
    .split("\n");
  for (const pid of pids) {
    for (const fd of await fs.readdir(`/proc/${pid}/fd`).catch(() => [])) {
      const target = await fs.readlink(`/proc/${pid}/fd/${fd}`).catch(() => "");
      if (target.includes("palvix-bytes")) return true;
    }
  }
  return false;
}

test("large byte arrays and answers cross intact, with and without the page extension", async () => {
  const size = (1 << 20) + 7;
  const source = path.join(dir, "large.pdf");
  await fs.writeFile(source, Buffer.from(Array.from({ length: size }, (_, i) => pattern(i))));
  const folder = path.join(dir, "many");
  await fs.mkdir(folder);
  for (let i = 0; i < 1500; i++) await fs.writeFile(path.join(folder, `file-${i}.pdf`), "");

  const plain = await launchApp({ env: { PALVIX_TEST_NO_PAGE_EXTENSION: "1" } });
  try {
    for (const [route, window, shared] of [
      ["shared memory", app, true],
      ["bodies", plain, false],
    ]) {
      const target = path.join(dir, `large-${shared}.pdf`);
      await window.answerDialogs(target);
      const outcome = await window.inPage(
        `const pattern = ${pattern};
         const invoke = window.__PALVIX_INTERNALS__.invoke;
         const read = new Uint8Array(await invoke("read_pdf_file", { path: args[0] }));
         let wrong = 0;
         for (let i = 0; i < read.length; i++) if (read[i] !== pattern(i)) wrong++;
         const bytes = new Uint8Array(args[1]).map((_, i) => pattern(i));
         const saved = await invoke("save_pdf_file", { bytes });
         const listed = await invoke("read_pdf_folder", { path: args[2] });
         done({ length: read.length, wrong, saved, listed: listed.length,
                hook: typeof window.__palvixSharedBytes });`,
        source,
        size,
        folder,
      );
      assert.deepEqual(
        outcome,
        { length: size, wrong: 0, saved: true, listed: 1500, hook: "undefined" },
        route,
      );
      assert.ok((await fs.readFile(target)).equals(await fs.readFile(source)), route);
      assert.equal(await holdsSharedRegion(window), shared, route);
    }
  } finally {
    await plain.quit();
  }
});

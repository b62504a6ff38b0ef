// Case 1: 64 MiB across the command bridge in the real window, both ways: by the page
// extension's shared memory (the default route), by fetch bodies (the fallback route), and as
// the plain JSON array of numbers that the binary transport replaces; anchor: cp. The host's
// own part (reading, or writing safely with fsync) is measured alone beside them.
import { execFileSync, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs/promises";
import path from "node:path";
import { appPid, inPage, launchApp } from "../lib/app.mjs";
import { MiB, figure, median, medianOf, rate, RUNS, timed } from "../lib/figures.mjs";
import { bulkyPdf, workDir } from "../lib/inputs.mjs";
import { threadCpuMeter } from "../lib/thread_cpu.mjs";

const DIGEST = `
  const digest = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)))
    .map((b) => b.toString(16).padStart(2, "0")).join("");`;

const READ = `
  const [file] = args;
  const internals = window.__PALVIX_INTERNALS__;
  const start = performance.now();
  const value = await internals.invoke("read_pdf_file", { path: file });
  const bytes = value instanceof ArrayBuffer ? new Uint8Array(value) : Uint8Array.from(value);
  const ms = performance.now() - start;
  window.__benchBytes = bytes;
  ${DIGEST}
  done({ ms, length: bytes.length, digest: await digest(bytes) });`;

// The answer of the baseline is the JSON text of the array, as the JSON transport's body was;
// it crosses the same fetch path, and the page parses it as that transport did.
const READ_JSON = `
  const [file] = args;
  const internals = window.__PALVIX_INTERNALS__;
  const start = performance.now();
  const body = await internals.invoke("read_pdf_file", { path: file });
  const bytes = Uint8Array.from(JSON.parse(new TextDecoder().decode(body)));
  const ms = performance.now() - start;
  ${DIGEST}
  done({ ms, length: bytes.length, digest: await digest(bytes) });`;

// The app's own reads: 1 MiB chunks, three asked at once, into one buffer of the page.
const READ_CHUNKS = `
  const [file, size, unchecked] = args;
  const internals = window.__PALVIX_INTERNALS__;
  const chunk = 1024 * 1024;
  const start = performance.now();
  const bytes = new Uint8Array(size);
  let next = 0;
  const reader = async () => {
    while (next < size) {
      const at = next;
      next += chunk;
      const answer = new Uint8Array(
        await internals.invoke("read_pdf_chunk", { path: file, offset: at, length: chunk }));
      const header = new DataView(answer.buffer).getUint32(answer.length - 4, true);
      bytes.set(answer.subarray(0, answer.length - 4 - header), at);
    }
  };
  await Promise.all([reader(), reader(), reader()]);
  const ms = performance.now() - start;
  if (unchecked) return done({ ms, length: bytes.length });
  ${DIGEST}
  done({ ms, length: bytes.length, digest: await digest(bytes) });`;

// The app's own writes: a write session of 1 MiB chunks, put in place (with fsync) at commit.
const WRITE_CHUNKS = `
  const [file] = args;
  const internals = window.__PALVIX_INTERNALS__;
  const chunk = 1024 * 1024;
  const bytes = window.__benchBytes;
  const start = performance.now();
  const session = await internals.invoke("begin_pdf_overwrite", { path: file });
  for (let at = 0; at < bytes.length; at += chunk) {
    await internals.invoke("append_pdf_write", { session, bytes: bytes.subarray(at, at + chunk) });
  }
  await internals.invoke("commit_pdf_write", { session });
  done({ ms: performance.now() - start });`;

const WRITE = (command, asArray) => `
  const [file] = args;
  const internals = window.__PALVIX_INTERNALS__;
  const start = performance.now();
  const bytes = ${asArray ? "Array.from(window.__benchBytes)" : "window.__benchBytes"};
  const args_ = ${command === "save_pdf_file" ? "{ bytes }" : "{ path: file, bytes }"};
  const answer = await internals.invoke("${command}", args_);
  done({ ms: performance.now() - start, answer });`;

async function transfers(app, { source, target, size, digest, anchor, route, json, host }) {
  const check = (result) => {
    if (result.length !== size || result.digest !== digest) {
      throw new Error(`read ${result.length} bytes that differ from the file`);
    }
    return result.ms;
  };
  const read = await medianOf(async () => check(await inPage(app, READ, source)));
  figure(`bridge read_pdf_file 64 MiB, ${route}`, rate(size, read.median), "MB/s", anchor);
  // What the bridge adds to the command's own work: the route's share of the time.
  const share = (ms, hostMs) => rate(size, Math.max(ms - hostMs, 1e-3));
  figure(
    `bridge read 64 MiB, ${route}, less the host's read`,
    share(read.median, host.read),
    "MB/s",
    anchor,
  );

  const chunked = await medianOf(async () => check(await inPage(app, READ_CHUNKS, source, size)));
  figure(
    `bridge read 64 MiB in 1 MiB chunks (the app's reads), ${route}`,
    rate(size, chunked.median),
    "MB/s",
    anchor,
  );
  // Where the time goes: one more run without the digest, threads measured.
  const meter = threadCpuMeter();
  meter.start(appPid(app));
  await inPage(app, READ_CHUNKS, source, size, true);
  meter.stop();
  console.log(meter.line());

  const writeOnce = (command, asArray) => async () => {
    await fs.rm(target, { force: true });
    if (command === "save_pdf_file") await app.answerDialogs(target);
    const result = await inPage(app, WRITE(command, asArray), target);
    const written = await fs.readFile(target);
    if (crypto.createHash("sha256").update(written).digest("hex") !== digest) {
      throw new Error(`${command} wrote ${written.length} bytes that differ from the file`);
    }
    return result.ms;
  };
  const save = await medianOf(writeOnce("save_pdf_file", false));
  figure(`bridge save_pdf_file 64 MiB, ${route}`, rate(size, save.median), "MB/s", anchor);
  const sessions = await medianOf(async () => {
    await fs.writeFile(target, "");
    const result = await inPage(app, WRITE_CHUNKS, target);
    const written = await fs.readFile(target);
    if (crypto.createHash("sha256").update(written).digest("hex") !== digest) {
      throw new Error(`the write session wrote ${written.length} bytes that differ from the file`);
    }
    return result.ms;
  });
  figure(
    `bridge write 64 MiB in 1 MiB chunks (the app's writes, fsync), ${route}`,
    rate(size, sessions.median),
    "MB/s",
    anchor,
  );
  const overwrite = await medianOf(writeOnce("overwrite_pdf_file", false));
  figure(
    `bridge overwrite_pdf_file 64 MiB, ${route}`,
    rate(size, overwrite.median),
    "MB/s",
    anchor,
  );
  figure(
    `bridge upload 64 MiB, ${route}, less the host's write`,
    share(overwrite.median, host.write),
    "MB/s",
    anchor,
  );

  if (json) {
    // The transport the binary routes replaced, for scale only: half a minute a run, so once.
    const once = { runs: 1, warmUp: 0 };
    const readJson = await medianOf(async () => check(await inPage(app, READ_JSON, json)), once);
    figure("bridge read 64 MiB as JSON array", rate(size, readJson.median), "MB/s", anchor);
    const saveJson = await medianOf(writeOnce("save_pdf_file", true), once);
    figure("bridge save 64 MiB as JSON array", rate(size, saveJson.median), "MB/s", anchor);
  }
}

export default async function bridgeBytes() {
  const dir = await workDir("palvix-bench-bytes-");
  try {
    const source = path.join(dir, "source.pdf");
    const copy = path.join(dir, "copy.pdf");
    const jsonSource = path.join(dir, "source-as-json-array.json");
    const target = path.join(dir, "written.pdf");
    const bytes = await bulkyPdf(64 * MiB, 8, "bytes");
    await fs.writeFile(source, bytes);
    await fs.writeFile(jsonSource, JSON.stringify(Array.from(bytes)));
    const size = bytes.length;
    const digest = crypto.createHash("sha256").update(bytes).digest("hex");

    const cp = await medianOf(async () => {
      await fs.rm(copy, { force: true });
      return timed(() => spawnSync("cp", [source, copy]));
    });
    const anchor = { name: "cp", value: rate(size, cp.median), unit: "MB/s" };

    const tool = path.join(process.env.PALVIX_BENCH_BIN_DIR, "palvix-bench-file-commands");
    const lines = execFileSync(tool, [source, target, String(RUNS)], { encoding: "utf8" })
      .trim()
      .split("\n")
      .map((line) => line.split(" "));
    const alone = (kind) => median(lines.filter(([k]) => k === kind).map(([, ms]) => Number(ms)));
    const host = { read: alone("read"), write: alone("write") };
    figure("host read_pdf_file 64 MiB alone", rate(size, host.read), "MB/s", anchor);
    figure("host overwrite_pdf_file 64 MiB alone (fsync)", rate(size, host.write), "MB/s", anchor);

    for (const [route, env, json] of [
      ["shared memory", {}, null],
      ["fetch bodies", { PALVIX_TEST_NO_PAGE_EXTENSION: "1" }, jsonSource],
    ]) {
      const app = await launchApp({ env });
      try {
        await transfers(app, { source, target, size, digest, anchor, route, json, host });
      } finally {
        await app.quit();
      }
    }
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

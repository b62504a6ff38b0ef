// The preview scheme answers ranges, so the viewer fetches what it shows instead of the whole
// file: a large file on disk, read from the page a part at a time.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { launchApp } from "../harness/app.mjs";

const SIZE = 48 * 1024 * 1024;

let app;
let dir;
let file;
let bytes;
before(async () => {
  app = await launchApp();
  dir = await fs.mkdtemp(path.join(os.tmpdir(), "palvix-ranges-"));
  file = path.join(dir, "large.pdf");
  bytes = crypto.randomBytes(SIZE);
  await fs.writeFile(file, bytes);
});
after(async () => {
  await app?.quit();
  await fs.rm(dir, { recursive: true, force: true });
});

test("a preview URL answers a Range with 206 and only those bytes, past the end with 416", async () => {
  const answers = await app.inPage(
    `const invoke = window.__PALVIX_INTERNALS__.invoke;
     const expected = await invoke("pdf_file_identity", { path: args[0] });
     const url = await invoke("preview_pdf_file", { path: args[0], expected });
     const ask = async (range) => {
       const response = await fetch(url, range ? { headers: { Range: range } } : {});
       const body = new Uint8Array(await response.arrayBuffer());
       return {
         status: response.status,
         contentRange: response.headers.get("Content-Range"),
         acceptRanges: response.headers.get("Accept-Ranges"),
         length: body.length,
         head: Array.from(body.subarray(0, 16)),
       };
     };
     done({
       middle: await ask("bytes=1000000-1065535"),
       tail: await ask("bytes=-100"),
       past: await ask("bytes=" + args[1] + "-"),
       whole: await ask(null),
     });`,
    file,
    SIZE,
  );
  const head = (at) => [...bytes.subarray(at, at + 16)];
  assert.deepEqual(answers.middle, {
    status: 206,
    contentRange: `bytes 1000000-1065535/${SIZE}`,
    acceptRanges: "bytes",
    length: 65536,
    head: head(1000000),
  });
  assert.deepEqual(answers.tail, {
    status: 206,
    contentRange: `bytes ${SIZE - 100}-${SIZE - 1}/${SIZE}`,
    acceptRanges: "bytes",
    length: 100,
    head: head(SIZE - 100),
  });
  assert.equal(answers.past.status, 416);
  assert.equal(answers.past.contentRange, `bytes */${SIZE}`);
  assert.deepEqual(answers.whole, {
    status: 200,
    contentRange: null,
    acceptRanges: "bytes",
    length: SIZE,
    head: head(0),
  });
});

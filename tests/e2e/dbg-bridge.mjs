import fs from "node:fs/promises";
import path from "node:path";
import { launchApp } from "/work/wt/memory/tests/e2e/harness/app.mjs";
import { tempDir } from "/work/wt/memory/tests/e2e/harness/ui.mjs";
const app = await launchApp();
try {
  const dir = await tempDir();
  const file = path.join(dir, "a.bin");
  await fs.writeFile(file, Buffer.alloc(64 << 20, 7));
  console.log(await app.inPage(`
    const inv = window.__PALVIX_INTERNALS__.invoke;
    const out = {};
    let t = performance.now();
    for (let i = 0; i < 20; i++) await inv("greet", {name: "x"});
    out.greet = (performance.now() - t) / 20;
    for (const size of [1 << 20, 8 << 20, 32 << 20]) {
      t = performance.now();
      for (let at = 0; at < (64 << 20); at += size) await inv("read_pdf_chunk", {path: args[0], offset: at, length: size});
      out["read " + (size >> 20)] = Math.round(64 / ((performance.now() - t) / 1000)) + " MiB/s";
    }
    t = performance.now();
    await inv("read_pdf_file", {path: args[0]});
    out.readWhole = Math.round(64 / ((performance.now() - t) / 1000)) + " MiB/s";
    for (const size of [1 << 20, 8 << 20, 32 << 20]) {
      const s = await inv("begin_pdf_overwrite", {path: args[1]});
      const chunk = new Uint8Array(size).fill(3);
      t = performance.now();
      for (let at = 0; at < (64 << 20); at += size) await inv("append_pdf_write", {session: s, bytes: chunk});
      const t2 = performance.now();
      await inv("commit_pdf_write", {session: s});
      out["append " + (size >> 20)] = Math.round(64 / ((t2 - t) / 1000)) + " MiB/s, commit " + Math.round(performance.now() - t2) + " ms";
    }
    done(out);`, file, path.join(dir, "out.bin")));
} finally {
  await app.quit();
}

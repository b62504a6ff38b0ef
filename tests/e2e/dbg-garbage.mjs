import fs from "node:fs";
import fsp from "node:fs/promises";
import path from "node:path";
import { launchApp } from "/work/wt/memory/bench/lib/app.mjs";
import { appPid } from "/work/wt/memory/bench/lib/app.mjs";
import { descendantsOf } from "/work/wt/memory/bench/lib/process_tree.mjs";
import { tempDir } from "/work/wt/memory/tests/e2e/harness/ui.mjs";
const rss = (pid) => { try { return Number(/^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024; } catch { return 0; } };
const name = (pid) => { try { return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim(); } catch { return "?"; } };
const app = await launchApp();
const pid = appPid(app);
const web = () => descendantsOf(pid).find((p) => name(p).startsWith("WebKitWebProces"));
try {
  const dir = await tempDir();
  const file = path.join(dir, "a.bin");
  await fsp.writeFile(file, Buffer.alloc(200 << 20, 7));
  await new Promise((r) => setTimeout(r, 3000));
  for (const size of [8 << 20, 1 << 20, 8 << 20]) {
    const before = rss(web());
    let peak = before;
    const timer = setInterval(() => { peak = Math.max(peak, rss(web())); }, 20);
    const ms = await app.inPage(`
      const inv = window.__PALVIX_INTERNALS__.invoke;
      const t = performance.now();
      for (let at = 0; at < (200 << 20); at += args[1]) await inv("read_pdf_chunk", {path: args[0], offset: at, length: args[1]});
      done(performance.now() - t);`, file, size);
    await new Promise((r) => setTimeout(r, 3000));
    clearInterval(timer);
    console.log(size >> 20, "MiB chunks:", Math.round(ms), "ms; web peak +", Math.round((peak - before) / 1e6), "MB; after 3 s +", Math.round((rss(web()) - before) / 1e6));
  }
} finally {
  await app.quit();
}

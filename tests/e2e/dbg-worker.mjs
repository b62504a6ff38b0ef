import fs from "node:fs";
import { launchApp, appPid } from "/work/wt/memory/bench/lib/app.mjs";
import { descendantsOf } from "/work/wt/memory/bench/lib/process_tree.mjs";
const rss = (pid) => { try { return Number(/^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024; } catch { return 0; } };
const name = (pid) => { try { return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim(); } catch { return "?"; } };
const app = await launchApp();
const pid = appPid(app);
const web = () => descendantsOf(pid).find((p) => name(p).startsWith("WebKitWebProces"));
const worker = `
let buffer;
onmessage = (e) => {
  const m = e.data;
  if (m.op === "alloc") { buffer = new Uint8Array(m.size); postMessage("ok"); }
  else if (m.op === "fill") { buffer.set(new Uint8Array(m.bytes), m.at); if (m.reply) postMessage("ok"); }
  else if (m.op === "chunks") { for (let i = 0; i < m.n; i++) { const c = new Uint8Array(m.size); c.fill(1); postMessage(c.buffer, [c.buffer]); } postMessage("end"); }
};`;
try {
  await new Promise((r) => setTimeout(r, 3000));
  for (const experiment of ["alloc", "fill", "chunks"]) {
    const before = rss(web());
    let peak = before;
    const timer = setInterval(() => { peak = Math.max(peak, rss(web())); }, 20);
    const ms = await app.inPage(`
      const w = new Worker(URL.createObjectURL(new Blob([args[0]])));
      const ask = (m, t) => new Promise((r) => { w.onmessage = (e) => r(e.data); w.postMessage(m, t || []); });
      const t = performance.now();
      await ask({op: "alloc", size: 210 << 20});
      if (args[1] === "alloc") { const u = new Uint8Array(1 << 20); for (let at = 0; at < (210 << 20); at += 1 << 20) await ask({op: "fill", at, bytes: new Uint8Array(1 << 20).fill(2).buffer, reply: true}); }
      if (args[1] === "fill") { for (let at = 0; at < (210 << 20); at += 1 << 20) w.postMessage({op: "fill", at, bytes: new Uint8Array(1 << 20).fill(2).buffer}); await ask({op: "fill", at: 0, bytes: new ArrayBuffer(1), reply: true}); }
      if (args[1] === "chunks") { await new Promise((r) => { w.onmessage = (e) => { if (e.data === "end") r(); }; w.postMessage({op: "chunks", n: 210, size: 1 << 20}); }); }
      w.terminate();
      done(performance.now() - t);`, worker, experiment);
    await new Promise((r) => setTimeout(r, 4000));
    clearInterval(timer);
    console.log(experiment, Math.round(ms), "ms; web peak +", Math.round((peak - before) / 1e6), "MB; after 4 s +", Math.round((rss(web()) - before) / 1e6));
  }
} finally {
  await app.quit();
}

// Case 5: start-up from exec to the UI's first paint (the page's own paint timing), and the
// peak memory of the whole process tree meanwhile; anchor: a bare WebKitGTK window that loads
// a static page, measured the same way.
import fs from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { appBinary, inPage, launchApp } from "../lib/app.mjs";
import { MB, figure, medianOf } from "../lib/figures.mjs";
import { workDir } from "../lib/inputs.mjs";
import { rssSampler } from "../lib/process_tree.mjs";
import { threadCpuMeter } from "../lib/thread_cpu.mjs";

const stampTool = fileURLToPath(new URL("../lib/exec_stamp", import.meta.url));

const FIRST_PAINT = `
  const paint = await new Promise((resolve, reject) => {
    const deadline = performance.now() + 60000;
    const look = () => {
      const entry = performance.getEntriesByName("first-contentful-paint")[0];
      if (entry) resolve(entry);
      else if (performance.now() > deadline) reject(new Error("no first-contentful-paint entry"));
      else setTimeout(look, 20);
    };
    look();
  });
  done(performance.timeOrigin + paint.startTime);`;

async function startOnce(dir, executable, argument, meter) {
  const stamp = path.join(dir, `stamp-${Date.now()}`);
  let sampler = null;
  // Sample from the moment the process exists.
  const watch = setInterval(async () => {
    const text = await fs.readFile(stamp, "utf8").catch(() => "");
    if (text && !sampler) {
      sampler = rssSampler(Number(text.split(" ")[0]), 10);
      clearInterval(watch);
    }
  }, 2);
  const app = await launchApp({
    binary: stampTool,
    env: {
      PALVIX_BENCH_STAMP: stamp,
      PALVIX_BENCH_EXEC: executable,
      PALVIX_BENCH_EXEC_ARG: argument ?? "",
    },
  });
  try {
    const paintedAt = await inPage(app, FIRST_PAINT);
    const [pid, execAt] = (await fs.readFile(stamp, "utf8")).trim().split(" ");
    // Read once the page has said when it painted: a little after the paint itself.
    meter?.countSinceStart(Number(pid), paintedAt - Number(execAt) * 1000);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    clearInterval(watch);
    const peak = sampler ? sampler.stop() : NaN;
    return { ms: paintedAt - Number(execAt) * 1000, peak };
  } finally {
    await app.quit();
  }
}

async function measure(dir, executable, argument) {
  const peaks = [];
  const meter = threadCpuMeter();
  const time = await medianOf(async (run) => {
    const { ms, peak } = await startOnce(dir, executable, argument, run >= 0 ? meter : null);
    if (run >= 0) peaks.push(peak);
    return ms;
  });
  peaks.sort((a, b) => a - b);
  return { ms: time.median, peak: peaks[Math.floor(peaks.length / 2)], cpu: meter.line() };
}

export default async function startup() {
  const dir = await workDir("palvix-bench-start-");
  try {
    const page = path.join(dir, "static.html");
    await fs.writeFile(
      page,
      `<!doctype html><html><head><meta charset="utf-8"><title>Static</title></head>` +
        `<body><h1>A static page</h1><p>Nothing but text.</p></body></html>\n`,
    );
    const minimalWindow = path.join(
      process.env.PALVIX_BENCH_BIN_DIR,
      "palvix-bench-minimal-window",
    );
    const anchor = await measure(dir, minimalWindow, `file://${page}`);
    const palvix = await measure(dir, appBinary);
    figure("start-up to first paint", palvix.ms, "ms", {
      name: "minimal WebKitGTK window",
      value: anchor.ms,
      unit: "ms",
    });
    console.log(`${palvix.cpu}\n  minimal window:\n${anchor.cpu}`);
    figure("start-up peak memory of the process tree", palvix.peak / MB, "MB", {
      name: "minimal WebKitGTK window",
      value: anchor.peak / MB,
      unit: "MB",
    });
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

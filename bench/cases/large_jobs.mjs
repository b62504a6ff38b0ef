// Cases 7, 8 and "big": Extract/Concat jobs larger than any one document, on the real screen.
//   7    10 files of 200 MB, once (three times along with "big"): time against qpdf --empty
//        --pages; peak memory of the process tree above its idle memory (after start-up) against
//        the largest file, from picking the folder (the first file is previewed) to the output on
//        disk, and what the job adds to the tree as it stood when the button was pressed.
//   8    1,000 files of 50 pages: time against pdfunite (the faster anchor at that scale) and qpdf.
//   big  30 files of 200 MB (6 GB), only when asked (PALVIX_BENCH_CASES=big): time against qpdf
//        and peak memory, one run each.
// Jobs this long run without a warm-up.
import { spawnSync } from "node:child_process";
import fs from "node:fs/promises";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { appPid, inPage, launchApp, showFolder, untilFrame, waitForFile } from "../lib/app.mjs";
import { MB, MiB, figure, median, medianOf, timed } from "../lib/figures.mjs";
import { bulkyPdf, textPdf, workDir } from "../lib/inputs.mjs";
import { rssSampler, treeRss, untilIdle } from "../lib/process_tree.mjs";
import { threadCpuMeter } from "../lib/thread_cpu.mjs";

const LONG_RUNS = { runs: 3, warmUp: 0 };
const BIG = (process.env.PALVIX_BENCH_CASES ?? "").split(",").includes("big");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function run(command, args) {
  const result = spawnSync(command, args, { stdio: ["ignore", "ignore", "pipe"] });
  // qpdf exits 3 for warnings only.
  if (result.status !== 0 && !(command === "qpdf" && result.status === 3)) {
    throw new Error(`${command} failed: ${result.stderr}`);
  }
}

async function makeFolder(dir, name, count, make) {
  const folder = path.join(dir, name);
  await fs.mkdir(folder);
  const paths = [];
  for (let i = 1; i <= count; i++) {
    paths.push(path.join(folder, `doc-${String(i).padStart(4, "0")}.pdf`));
    await fs.writeFile(paths.at(-1), await make(i));
  }
  return { folder, paths };
}

/** The tree's memory once start-up has settled. */
async function idleRss(pid) {
  await sleep(3000);
  const samples = [];
  for (let i = 0; i < 5; i++, await sleep(200)) samples.push(treeRss(pid));
  return median(samples);
}

async function anchor(command, args, out, runs = LONG_RUNS) {
  return medianOf(async () => {
    await fs.rm(out, { force: true });
    return timed(() => run(command, args));
  }, runs);
}

/**
 * One Extract/Concat of every page of the folder's files in a fresh app: picks the folder, lets
 * the preview of the first file settle, presses the button and waits for the output.
 */
async function palvixRun(folder, count, out, meter) {
  const app = await launchApp();
  try {
    const pid = appPid(app);
    const idle = await idleRss(pid);
    const whole = rssSampler(pid, 20);
    await showFolder(app, folder, Math.min(count, 200));
    await inPage(
      app,
      `${untilFrame(`document.querySelector(".file-list li small")?.textContent.endsWith(" pages")`, 600000)}
       done(true);`,
    );
    await untilIdle(pid);
    await fs.rm(out, { force: true });
    await app.answerDialogs(out);
    const before = treeRss(pid);
    const job = rssSampler(pid, 20);
    meter?.start(pid);
    const start = performance.now();
    await app.driver.executeScript(
      `[...document.querySelectorAll(".action-bar button")].find((b) => b.textContent === "Extract/Concat").click();`,
    );
    await waitForFile(out, () => true, 3600000);
    const ms = performance.now() - start;
    meter?.stop();
    return { ms, peak: whole.stop() - idle, added: job.stop() - before };
  } finally {
    await app.quit();
  }
}

async function largeFiles(dir, count, runs = LONG_RUNS) {
  const { folder, paths } = await makeFolder(dir, `large-${count}`, count, (i) =>
    // Scan-like: 50 pages, each an image of about 4 MB.
    bulkyPdf(200 * MiB, 50, `large ${i}`),
  );
  const largest = Math.max(...(await Promise.all(paths.map(async (p) => (await fs.stat(p)).size))));
  const out = path.join(dir, "out.pdf");
  const results = [];
  const palvix = await medianOf(async () => {
    const result = await palvixRun(folder, count, out);
    results.push(result);
    return result.ms;
  }, runs);
  const peak = median(results.map((r) => r.peak));
  const added = median(results.map((r) => r.added));
  const file = { name: "largest file", value: largest / MB, unit: "MB" };
  const qpdf = await anchor("qpdf", ["--empty", "--pages", ...paths, "--", out], out, runs);
  figure(`extract_concat ${count}x200 MB`, palvix.median / 1000, "s", {
    name: "qpdf",
    value: qpdf.median / 1000,
    unit: "s",
  });
  figure(`extract_concat ${count}x200 MB, peak memory above idle`, peak / MB, "MB", file);
  figure(`extract_concat ${count}x200 MB, memory the job adds`, added / MB, "MB", file);
  await fs.rm(out, { force: true });
}

async function manyFiles(dir) {
  const { folder, paths } = await makeFolder(dir, "many", 1000, (i) => textPdf(50, `doc ${i}`));
  const out = path.join(dir, "out.pdf");
  const pdfunite = await anchor("pdfunite", [...paths, out], out);
  const qpdf = await anchor("qpdf", ["--empty", "--pages", ...paths, "--", out], out);
  const meter = threadCpuMeter();
  const palvix = await medianOf(
    async (run) => (await palvixRun(folder, 1000, out, run >= 0 ? meter : null)).ms,
    LONG_RUNS,
  );
  figure("extract_concat 1000x50 pages", palvix.median, "ms", {
    name: "pdfunite",
    value: pdfunite.median,
    unit: "ms",
  });
  figure("extract_concat 1000x50 pages", palvix.median, "ms", {
    name: "qpdf",
    value: qpdf.median,
    unit: "ms",
  });
  console.log(meter.line());
}

export async function tenLargeFiles() {
  const dir = await workDir("palvix-bench-large-");
  try {
    // Once in the default run (a few minutes with its anchor); three times with "big".
    await largeFiles(dir, 10, BIG ? LONG_RUNS : { runs: 1, warmUp: 0 });
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

export async function thousandFiles() {
  const dir = await workDir("palvix-bench-many-");
  try {
    await manyFiles(dir);
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

export async function thirtyLargeFiles() {
  const dir = await workDir("palvix-bench-big-");
  try {
    await largeFiles(dir, 30, { runs: 1, warmUp: 0 });
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

// Cases 2 and 3 on the real screen: Extract/Concat of every page of every ticked file until the
// output file is written (anchors: qpdf and pdfunite), and deleting one page of a 1,000-page
// file on disk, confirmation included (anchor: qpdf).
import { spawnSync } from "node:child_process";
import fs from "node:fs/promises";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { appPid, inPage, launchApp, showFolder, untilFrame, waitForFile } from "../lib/app.mjs";
import { untilIdle } from "../lib/process_tree.mjs";
import { figure, medianOf, timed } from "../lib/figures.mjs";
import { textPdf, workDir } from "../lib/inputs.mjs";
import { threadCpuMeter } from "../lib/thread_cpu.mjs";

function run(command, args) {
  const result = spawnSync(command, args, { stdio: ["ignore", "ignore", "pipe"] });
  // qpdf exits 3 for warnings only.
  if (result.status !== 0 && !(command === "qpdf" && result.status === 3)) {
    throw new Error(`${command} failed: ${result.stderr}`);
  }
}

const clickAction = (label) => `
  [...document.querySelectorAll(".action-bar button")].find((b) => b.textContent === "${label}").click();`;

async function folderOf(dir, name, files) {
  const folder = path.join(dir, name);
  await fs.mkdir(folder);
  const paths = [];
  for (const [file, bytes] of files) {
    paths.push(path.join(folder, file));
    await fs.writeFile(paths.at(-1), bytes);
  }
  return { folder, paths };
}

async function extractConcat(app, dir, label, { folder, paths }) {
  const out = path.join(dir, "out.pdf");
  const qpdf = await medianOf(async () => {
    await fs.rm(out, { force: true });
    return timed(() => run("qpdf", ["--empty", "--pages", ...paths, "--", out]));
  });
  const pdfunite = await medianOf(async () => {
    await fs.rm(out, { force: true });
    return timed(() => run("pdfunite", [...paths, out]));
  });

  await showFolder(app, folder, paths.length);
  const meter = threadCpuMeter();
  const palvix = await medianOf(async (run) => {
    await fs.rm(out, { force: true });
    await app.answerDialogs(out);
    await untilIdle(appPid(app)); // the preview of the active file may still be drawing
    if (run >= 0) meter.start(appPid(app));
    const start = performance.now();
    await app.driver.executeScript(clickAction("Extract/Concat"));
    await waitForFile(out);
    const ms = performance.now() - start;
    if (run >= 0) meter.stop();
    return ms;
  });
  const name = `extract_concat ${label}`;
  figure(name, palvix.median, "ms", { name: "qpdf", value: qpdf.median, unit: "ms" });
  figure(name, palvix.median, "ms", { name: "pdfunite", value: pdfunite.median, unit: "ms" });
  console.log(meter.line());
}

async function deleteOnePage(app, dir, source) {
  const out = path.join(dir, "qpdf-out.pdf");
  const qpdf = await medianOf(async () => {
    await fs.rm(out, { force: true });
    return timed(() => run("qpdf", [source, "--pages", source, "2-z", "--", out]));
  });

  const { folder, paths } = await folderOf(dir, "one-big-file", [
    ["pages-1000.pdf", await fs.readFile(source)],
  ]);
  await showFolder(app, folder, 1);
  await inPage(
    app,
    `${untilFrame(`document.querySelector(".file-list li small")?.textContent === "1000 pages"`)}
     const input = document.querySelector(".file-list li .page-input");
     input.value = "1";
     input.dispatchEvent(new Event("input", { bubbles: true }));
     done(true);`,
  );
  const meter = threadCpuMeter();
  const palvix = await medianOf(async (run) => {
    // The preview shows the rewritten file again after each run: let it finish first, so
    // that a run times the deletion and not the previous run's preview.
    await untilIdle(appPid(app));
    const before = (await fs.stat(paths[0])).ino;
    if (run >= 0) meter.start(appPid(app));
    const start = performance.now();
    await inPage(
      app,
      `${clickAction("Delete")}
       ${untilFrame(`document.querySelector(".danger-action")`)}
       document.querySelector(".danger-action").click();
       done(true);`,
    );
    // Timed until the file is on disk, as Extract/Concat is: it is replaced by a rename, so a
    // new inode. The preview then loads the new file, which is the web view's own work.
    await waitForFile(paths[0], (stat) => stat.ino !== before);
    const ms = performance.now() - start;
    if (run >= 0) meter.stop();
    return ms;
  });
  figure("delete one page of 1000", palvix.median, "ms", {
    name: "qpdf",
    value: qpdf.median,
    unit: "ms",
  });
  console.log(meter.line());
}

export default async function extractAndDelete() {
  const dir = await workDir("palvix-bench-pages-");
  const app = await launchApp();
  try {
    const small = [];
    for (let i = 1; i <= 20; i++) {
      small.push([`doc-${String(i).padStart(2, "0")}.pdf`, await textPdf(50, `doc ${i}`)]);
    }
    await extractConcat(app, dir, "20x50 pages", await folderOf(dir, "twenty", small));

    const big = [
      ["big-1.pdf", await textPdf(1000, "big 1")],
      ["big-2.pdf", await textPdf(1000, "big 2")],
    ];
    const bigFolder = await folderOf(dir, "two", big);
    await extractConcat(app, dir, "2x1000 pages", bigFolder);

    await deleteOnePage(app, dir, bigFolder.paths[0]);
  } finally {
    await app.quit();
    await fs.rm(dir, { recursive: true, force: true });
  }
}

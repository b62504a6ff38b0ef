// Case 9: memory that comes back. One window opens several hundred small files one after
// another (each alone in its folder: picked, previewed, its pages extracted into a file) and
// the process tree's memory is read, once it is idle, after a warm-up and after the last file.
// Printed: the growth per file against 0.2 MB, and the whole growth against 100 MB.
// PALVIX_BENCH_GROWTH_FILES changes the number of files (300).
import { readFileSync } from "node:fs";
import fs from "node:fs/promises";
import path from "node:path";
import { appPid, inPage, launchApp, showFolder, untilFrame, waitForFile } from "../lib/app.mjs";
import { MB, figure, median } from "../lib/figures.mjs";
import { textPdf, workDir } from "../lib/inputs.mjs";
import { descendantsOf, rssSampler, treeRss, untilIdle } from "../lib/process_tree.mjs";

const FILES = Number(process.env.PALVIX_BENCH_GROWTH_FILES ?? 300);
const WARM_UP = 20;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The tree's memory once it has been idle a while, so that collectors have had their turn. */
async function settledRss(pid) {
  await untilIdle(pid);
  await sleep(5000);
  await untilIdle(pid);
  const samples = [];
  for (let i = 0; i < 5; i++, await sleep(200)) samples.push(treeRss(pid));
  return median(samples);
}

/** Each process of the tree by name, in MB: where the memory is held. */
function byProcess(pid) {
  const parts = [];
  for (const each of descendantsOf(pid)) {
    try {
      const name = readFileSync(`/proc/${each}/comm`, "utf8").trim();
      const rss = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${each}/status`, "utf8"));
      if (rss && Number(rss[1]) > 10000)
        parts.push(`${name} ${(Number(rss[1]) / 1000).toFixed(0)}`);
    } catch {
      // gone meanwhile
    }
  }
  return parts.join(", ");
}

/** Picks the folder of file `i`, waits for its preview's page count, extracts it to `out`. */
async function openAndExtract(app, folder, out) {
  await showFolder(app, folder, 1);
  await inPage(
    app,
    `${untilFrame(`document.querySelector(".file-list li small")?.textContent.endsWith(" pages")`, 120000)}
     ${untilFrame(`document.querySelector(".pdf-preview")`, 120000)}
     done(true);`,
  );
  await fs.rm(out, { force: true });
  await app.answerDialogs(out);
  await app.driver.executeScript(
    `[...document.querySelectorAll(".action-bar button")].find((b) => b.textContent === "Extract/Concat").click();`,
  );
  await waitForFile(out, (stat) => stat.size > 0, 120000);
}

export default async function memoryGrowth() {
  const dir = await workDir("palvix-bench-growth-");
  try {
    const folders = [];
    for (let i = 1; i <= WARM_UP + FILES; i++) {
      const folder = path.join(dir, `f${i}`);
      await fs.mkdir(folder);
      await fs.writeFile(path.join(folder, `doc-${i}.pdf`), await textPdf(3, `doc ${i}`));
      folders.push(folder);
    }
    const out = path.join(dir, "out.pdf");
    const app = await launchApp();
    try {
      const pid = appPid(app);
      const start = await settledRss(pid);
      for (const folder of folders.slice(0, WARM_UP)) await openAndExtract(app, folder, out);
      const before = await settledRss(pid);
      console.error(`  case 9: after the warm-up (${byProcess(pid)})`);
      const sampler = rssSampler(pid, 100);
      for (const [index, folder] of folders.slice(WARM_UP).entries()) {
        await openAndExtract(app, folder, out);
        if ((index + 1) % 50 === 0) {
          console.error(
            `  case 9: ${index + 1} files, tree ${(treeRss(pid) / MB).toFixed(0)} MB (${byProcess(pid)})`,
          );
        }
      }
      const peak = sampler.stop();
      // The last file leaves the preview: the list is emptied, as a person moving on would.
      await inPage(
        app,
        `document.querySelector(".clear-files")?.click();
         ${untilFrame(`document.querySelectorAll(".file-list li").length === 0`)}
         done(true);`,
      );
      const after = await settledRss(pid);
      figure(`memory growth per file over ${FILES} files`, (after - before) / FILES / MB, "MB", {
        name: "target",
        value: 0.2,
        unit: "MB",
      });
      figure(`memory growth over ${FILES} files`, (after - before) / MB, "MB", {
        name: "target",
        value: 100,
        unit: "MB",
      });
      console.log(
        `  (tree: ${(start / MB).toFixed(0)} MB idle after start-up, ${(before / MB).toFixed(0)} MB ` +
          `after ${WARM_UP} warm-up files, ${(after / MB).toFixed(0)} MB after ${FILES} more, ` +
          `peak ${(peak / MB).toFixed(0)} MB; by process, MB: ${byProcess(pid)})`,
      );
    } finally {
      await app.quit();
    }
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

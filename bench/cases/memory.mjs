// Case 6: peak memory of the process tree while a 200 MiB PDF is made active and then
// extracted, above the tree's idle memory after start-up; printed against the file's size.
// Then the same extraction with a small file in the preview instead: the web view's own PDF
// viewer holds a shown file several times over, and this second figure leaves it out.
import fs from "node:fs/promises";
import path from "node:path";
import { appPid, inPage, launchApp, showFolder, untilFrame, waitForFile } from "../lib/app.mjs";
import { MB, MiB, figure, medianOf, median } from "../lib/figures.mjs";
import { bulkyPdf, textPdf, workDir } from "../lib/inputs.mjs";
import { rssSampler, treeRss } from "../lib/process_tree.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function peakAbove(folder, rowCount, out, idles) {
  return medianOf(async () => {
    const app = await launchApp();
    try {
      const pid = appPid(app);
      // Idle: once start-up has settled.
      await sleep(3000);
      const samples = [];
      for (let i = 0; i < 5; i++, await sleep(200)) samples.push(treeRss(pid));
      const idle = median(samples);
      idles.push(idle);

      const sampler = rssSampler(pid, 20);
      await showFolder(app, folder, rowCount);
      await inPage(
        app,
        `${untilFrame(`document.querySelector(".file-list li small")?.textContent.endsWith(" pages")`, 300000)}
         done(true);`,
      );
      await fs.rm(out, { force: true });
      await app.answerDialogs(out);
      await app.driver.executeScript(
        `[...document.querySelectorAll(".action-bar button")].find((b) => b.textContent === "Extract/Concat").click();`,
      );
      await waitForFile(out);
      const peak = sampler.stop();
      return peak - idle;
    } finally {
      await app.quit();
    }
  });
}

export default async function memory() {
  const dir = await workDir("palvix-bench-memory-");
  try {
    const folder = path.join(dir, "large");
    await fs.mkdir(folder);
    const bytes = await bulkyPdf(200 * MiB, 4, "large");
    await fs.writeFile(path.join(folder, "large.pdf"), bytes);
    const out = path.join(dir, "out.pdf");
    const idles = [];
    const file = { name: "file size", value: bytes.length / MB, unit: "MB" };

    const shown = await peakAbove(folder, 1, out, idles);
    figure(
      "peak memory above idle, 200 MiB PDF made active and extracted",
      shown.median / MB,
      "MB",
      file,
    );

    // A small file listed first is the one the preview shows; the large one is read by the job.
    await fs.writeFile(path.join(folder, "a-small.pdf"), await textPdf(1, "small"));
    const job = await peakAbove(folder, 2, out, idles);
    figure(
      "peak memory above idle, 200 MiB PDF extracted, a small file in the preview",
      job.median / MB,
      "MB",
      file,
    );
    console.log(`  (idle tree after start-up: ${(median(idles) / MB).toFixed(0)} MB)`);
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

// Case 6: peak memory of the process tree while a 200 MiB PDF is made active and then
// extracted, above the tree's idle memory after start-up; printed against the file's size.
import fs from "node:fs/promises";
import path from "node:path";
import { appPid, inPage, launchApp, showFolder, untilFrame, waitForFile } from "../lib/app.mjs";
import { MB, MiB, figure, medianOf, median } from "../lib/figures.mjs";
import { bulkyPdf, workDir } from "../lib/inputs.mjs";
import { rssSampler, treeRss } from "../lib/process_tree.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export default async function memory() {
  const dir = await workDir("palvix-bench-memory-");
  try {
    const folder = path.join(dir, "large");
    await fs.mkdir(folder);
    const bytes = await bulkyPdf(200 * MiB, 4, "large");
    const source = path.join(folder, "large.pdf");
    await fs.writeFile(source, bytes);
    const out = path.join(dir, "out.pdf");
    const idles = [];

    const above = await medianOf(async () => {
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
        await showFolder(app, folder, 1);
        await inPage(
          app,
          `${untilFrame(`document.querySelector(".file-list li small")?.textContent === "4 pages"`, 300000)}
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
    figure(
      "peak memory above idle, 200 MiB PDF made active and extracted",
      above.median / MB,
      "MB",
      {
        name: "file size",
        value: bytes.length / MB,
        unit: "MB",
      },
    );
    console.log(`  (idle tree after start-up: ${(median(idles) / MB).toFixed(0)} MB)`);
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

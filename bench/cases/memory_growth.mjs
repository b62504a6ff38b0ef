// Case 9: memory that comes back. One window opens several hundred small files one after
// another (each alone in its folder: picked, previewed, its pages extracted into a file) and
// the process tree's memory is read, once it is idle with the list emptied, after a warm-up and
// after the last file.
// Printed: the growth per file against 0.2 MB, and the whole growth against 100 MB; then what
// the web view alone keeps: a bare WebKitGTK window shows the same files one after another, each
// in a new frame of one page, as the app's preview does.
// PALVIX_BENCH_GROWTH_FILES changes the number of files (300).
import { readFileSync } from "node:fs";
import http from "node:http";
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
  // The job has ended when the page offers its output (the file appears a little before).
  await inPage(
    app,
    `document.querySelector(".show-saved")?.setAttribute("data-seen", "");
     [...document.querySelectorAll(".action-bar button")].find((b) => b.textContent === "Extract/Concat").click();
     ${untilFrame(`document.querySelector(".show-saved:not([data-seen])")`, 120000)}
     done(true);`,
  );
  await waitForFile(out, (stat) => stat.size > 0, 120000);
}

/** Empties the list, as a person moving on would: the last file leaves the preview. Memory is
 * read in this state after the warm-up and at the end, so that neither holds a shown file. */
async function emptyList(app) {
  await inPage(
    app,
    `document.querySelector(".clear-files")?.click();
     ${untilFrame(`document.querySelectorAll(".file-list li").length === 0`)}
     done(true);`,
  );
}

/** Shows `url` in a new frame of the bare window's page, the old frame removed; resolves once
 * the frame holds the PDF viewer's document and the window has gone idle. */
async function showInNewFrame(app, url) {
  await inPage(
    app,
    `const [url] = args;
     document.querySelector("iframe")?.remove();
     const frame = document.createElement("iframe");
     frame.style.cssText = "width: 1200px; height: 700px";
     frame.src = url;
     document.body.append(frame);
     ${untilFrame(`frame.contentDocument?.contentType === "application/pdf" && frame.contentDocument.querySelector("iframe")`)}
     done(true);`,
    url,
  );
  await untilIdle(appPid(app));
}

/** Growth per file, in bytes, of a bare WebKitGTK window that shows the same files after the
 * same warm-up. They come from a local HTTP server, so that the page may see its frame's
 * document (file: URLs are opaque origins). */
async function webViewAlone(files) {
  const server = http.createServer(async (request, response) => {
    const index = Number(request.url.slice(1));
    if (request.url === "/") {
      response.writeHead(200, { "content-type": "text/html" });
      return response.end(
        `<!doctype html><html><head><meta charset="utf-8"></head><body></body></html>`,
      );
    }
    if (!Number.isInteger(index) || !files[index]) return response.writeHead(404).end();
    response.writeHead(200, { "content-type": "application/pdf" });
    response.end(await fs.readFile(files[index]));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}/`;
  const app = await launchApp({
    binary: path.join(process.env.PALVIX_BENCH_BIN_DIR, "palvix-bench-minimal-window"),
    args: [base],
    env: { PALVIX_BENCH_LIKE_APP: "1" },
  });
  try {
    const pid = appPid(app);
    for (let i = 0; i < WARM_UP; i++) await showInNewFrame(app, `${base}${i}`);
    const before = await settledRss(pid);
    for (let i = WARM_UP; i < files.length; i++) await showInNewFrame(app, `${base}${i}`);
    await inPage(app, `document.querySelector("iframe")?.remove(); done(true);`);
    const after = await settledRss(pid);
    return (after - before) / FILES;
  } finally {
    await app.quit();
    server.close();
  }
}

export default async function memoryGrowth() {
  const dir = await workDir("palvix-bench-growth-");
  try {
    const folders = [];
    const files = [];
    for (let i = 1; i <= WARM_UP + FILES; i++) {
      const folder = path.join(dir, `f${i}`);
      await fs.mkdir(folder);
      files.push(path.join(folder, `doc-${i}.pdf`));
      await fs.writeFile(files.at(-1), await textPdf(3, `doc ${i}`));
      folders.push(folder);
    }
    const out = path.join(dir, "out.pdf");
    let ours = NaN;
    const app = await launchApp();
    try {
      const pid = appPid(app);
      const start = await settledRss(pid);
      for (const folder of folders.slice(0, WARM_UP)) await openAndExtract(app, folder, out);
      await emptyList(app);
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
      await emptyList(app);
      const after = await settledRss(pid);
      ours = (after - before) / FILES;
      figure(`memory growth per file over ${FILES} files`, ours / MB, "MB", {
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
    const alone = await webViewAlone(files);
    figure(`memory growth per file over ${FILES} files`, ours / MB, "MB", {
      name: "a bare WebKitGTK window showing the same files",
      value: alone / MB,
      unit: "MB",
    });
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

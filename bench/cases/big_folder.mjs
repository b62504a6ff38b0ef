// Case 4: a folder of 100,000 files (half PDFs, some names not UTF-8, some links). The host's
// listing alone, then the real window until the list shows its first 200 rows, then one
// keystroke in the search box until the rows update; anchor: find | sort.
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { inPage, launchApp, showFolder, untilFrame } from "../lib/app.mjs";
import { RUNS, figure, medianOf, median, timed } from "../lib/figures.mjs";
import { textPdf, workDir } from "../lib/inputs.mjs";

const FILES = 100000;

async function makeFolder(dir) {
  const folder = path.join(dir, "many");
  fs.mkdirSync(folder);
  const pdf = await textPdf(1, "small");
  const pad = (n) => String(n).padStart(6, "0");
  let made = 0;
  const write = (name, bytes) => {
    fs.writeFileSync(typeof name === "string" ? path.join(folder, name) : name, bytes);
    made++;
  };
  for (let i = 0; i < 47000; i++) write(`file-${pad(i)}.${i % 10 === 0 ? "PDF" : "pdf"}`, pdf);
  for (let i = 0; i < 1000; i++) {
    // Not UTF-8: skipped by the listing, like the anchor's sort must still handle.
    const name = Buffer.concat([
      Buffer.from(folder + "/bad-"),
      Buffer.from([0xff, 0xfe, 0x80]),
      Buffer.from(`-${pad(i)}.pdf`),
    ]);
    write(name, pdf);
  }
  for (let i = 0; i < 1500; i++) {
    fs.symlinkSync(`file-${pad(i)}.pdf`, path.join(folder, `link-${pad(i)}.pdf`));
    made++;
  }
  for (let i = 0; i < 500; i++) {
    fs.symlinkSync(`missing-${pad(i)}.pdf`, path.join(folder, `dangling-${pad(i)}.pdf`));
    made++;
  }
  for (let i = 0; made < FILES; i++) write(`note-${pad(i)}.txt`, "not a pdf\n");
  return folder;
}

export default async function bigFolder() {
  const dir = await workDir("palvix-bench-folder-");
  try {
    const folder = await makeFolder(dir);

    const anchorCommand = `find "$1" -maxdepth 1 -iname '*.pdf' | LC_ALL=C sort >/dev/null`;
    const anchor = await medianOf(() =>
      timed(() => spawnSync("bash", ["-c", anchorCommand, "bash", folder])),
    );
    const findSort = { name: "find|sort", value: anchor.median, unit: "ms" };

    const listingTool = path.join(process.env.PALVIX_BENCH_BIN_DIR, "palvix-bench-folder-listing");
    const output = execFileSync(listingTool, [folder, String(RUNS)], { encoding: "utf8" });
    const [listed, ...runs] = output.trim().split("\n");
    const listedCount = Number(listed.split(" ")[1]);
    figure("read_pdf_folder 100k files, host alone", median(runs.map(Number)), "ms", findSort);

    const app = await launchApp();
    try {
      const rows = await medianOf(() => showFolder(app, folder, 200));
      figure("read_pdf_folder 100k files, first 200 rows on screen", rows.median, "ms", findSort);

      const count = await inPage(
        app,
        `${untilFrame(`document.querySelector(".file-tools span")`)}
         done(document.querySelector(".file-tools span").textContent);`,
      );
      if (count !== `${listedCount} matches`) throw new Error(`the list shows ${count}`);

      const typeInSearch = (text) => `
        const search = document.querySelector(".file-search");
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        const shown = () => document.querySelector(".file-tools span").textContent;
        const before = shown();
        const start = performance.now();
        setValue.call(search, ${JSON.stringify(text)});
        search.dispatchEvent(new Event("input", { bubbles: true }));
        ${untilFrame(`shown() !== before`, 20000)}
        done(performance.now() - start);`;
      const keystroke = await medianOf(async () => {
        // "file-0" matches every listed file; the keystroke narrows it to a tenth.
        await inPage(app, typeInSearch("file-0"));
        return inPage(app, typeInSearch("file-00"));
      });
      figure(`search keystroke, ${listedCount} entries`, keystroke.median, "ms", findSort);
    } finally {
      await app.quit();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

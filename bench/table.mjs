// Prints the figures of a bench run (bench/results.json, or the file named) as CONTRIBUTING.md's
// Markdown table.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const file =
  process.argv[2] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), "results.json");
const results = JSON.parse(fs.readFileSync(file, "utf8"));
const round = (value) =>
  Math.abs(value) >= 100
    ? value.toFixed(0)
    : Math.abs(value) >= 10
      ? value.toFixed(1)
      : value.toPrecision(2);

console.log(
  `Run of ${results.date.slice(0, 10)}: ${results.cpus} × ${results.cpuModel}, ${results.memoryGiB} GiB.\n`,
);
console.log("| Figure | Palvix | Anchor | Ratio |");
console.log("|---|---|---|---|");
const cell = (text) => String(text).replaceAll("|", "\\|");
for (const f of results.figures) {
  if (f.skipped) {
    console.log(`| ${cell(f.name)} | not measured | | |`);
    continue;
  }
  console.log(
    `| ${cell(f.name)} | ${round(f.value)} ${f.unit} | ${cell(f.anchor.name)}: ` +
      `${round(f.anchor.value)} ${f.anchor.unit} | ${round(f.ratio)} |`,
  );
}

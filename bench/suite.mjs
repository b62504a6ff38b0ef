// The benchmark suite: every case in turn, one line per figure. A case that fails says so and
// the others still run; no figure ever fails the suite.
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import bridgeBytes from "./cases/bridge_bytes.mjs";
import extractAndDelete from "./cases/extract_delete.mjs";
import bigFolder from "./cases/big_folder.mjs";
import startup from "./cases/startup.mjs";
import memory from "./cases/memory.mjs";
import memoryGrowth from "./cases/memory_growth.mjs";
import { tenLargeFiles, thirtyLargeFiles, thousandFiles } from "./cases/large_jobs.mjs";
import { RUNS, skipped, writeResults } from "./lib/figures.mjs";

const cases = [
  ["1", "bridge bytes", bridgeBytes],
  ["2-3", "extract/concat and delete", extractAndDelete],
  ["4", "100,000-file folder", bigFolder],
  ["5", "start-up", startup],
  ["6", "memory", memory],
  ["7", "10 files of 200 MB", tenLargeFiles],
  ["8", "1,000 files of 50 pages", thousandFiles],
  ["9", "memory growth over hundreds of files", memoryGrowth],
  // 6 GB in, 6 GB out: run only when asked for by name.
  ["big", "30 files of 200 MB", thirtyLargeFiles, { onlyWhenAsked: true }],
];

const chosen = (process.env.PALVIX_BENCH_CASES ?? "").split(",").filter(Boolean);
const started = Date.now();
console.log(
  `palvix bench: median of ${RUNS} runs after a warm-up; ${os.cpus().length} CPUs ` +
    `(${os.cpus()[0]?.model ?? "unknown"}), ${(os.totalmem() / 2 ** 30).toFixed(0)} GiB`,
);
let failed = 0;
for (const [id, name, run, { onlyWhenAsked = false } = {}] of cases) {
  if ((chosen.length > 0 || onlyWhenAsked) && !chosen.includes(id)) continue;
  const caseStart = Date.now();
  try {
    await run();
  } catch (error) {
    failed++;
    skipped(
      `case ${id} (${name})`,
      String(error?.stack ?? error)
        .split("\n")
        .slice(0, 3)
        .join(" "),
    );
  }
  console.error(`  case ${id} took ${((Date.now() - caseStart) / 1000).toFixed(0)} s`);
}
const results =
  process.env.PALVIX_BENCH_RESULTS ??
  path.join(path.dirname(fileURLToPath(import.meta.url)), "results.json");
await writeResults(results, {
  date: new Date().toISOString(),
  cpus: os.cpus().length,
  cpuModel: os.cpus()[0]?.model ?? "unknown",
  memoryGiB: Math.round(os.totalmem() / 2 ** 30),
});
console.log(`palvix bench: done in ${((Date.now() - started) / 1000).toFixed(0)} s`);
process.exit(failed > 0 ? 1 : 0);

// Timing, medians and the one-line figures the suite prints:
//   name: value unit (ratio R vs anchor)
import fs from "node:fs/promises";
import { performance } from "node:perf_hooks";

export const RUNS = Number(process.env.PALVIX_BENCH_RUNS ?? 5);

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** One warm-up, then RUNS timed runs of `once` (which returns milliseconds); the median. */
export async function medianOf(once, { runs = RUNS, warmUp = 1 } = {}) {
  for (let i = 0; i < warmUp; i++) await once(-1 - i);
  const samples = [];
  for (let i = 0; i < runs; i++) samples.push(await once(i));
  return { median: median(samples), samples };
}

/** Milliseconds that `action` takes, by the wall clock of this process. */
export async function timed(action) {
  const start = performance.now();
  await action();
  return performance.now() - start;
}

export const MB = 1e6;
export const MiB = 1024 * 1024;

/** Megabytes (10^6 bytes) per second for `bytes` moved in `ms`. */
export const rate = (bytes, ms) => bytes / MB / (ms / 1000);

function format(value) {
  const size = Math.abs(value);
  if (size >= 100) return value.toFixed(0);
  if (size >= 10) return value.toFixed(1);
  if (size >= 0.1) return value.toFixed(2);
  return value.toPrecision(2);
}

const recorded = [];

/**
 * Prints one figure. `anchor` is { name, value, unit } measured in the same run; the ratio is
 * value / anchor.value (for rates, above 1 means faster than the anchor).
 */
export function figure(name, value, unit, anchor) {
  const ratio = value / anchor.value;
  const line =
    `${name}: ${format(value)} ${unit} ` +
    `(ratio ${format(ratio)} vs ${anchor.name} ${format(anchor.value)} ${anchor.unit})`;
  console.log(line);
  recorded.push({ name, value, unit, ratio, anchor });
}

/** A case that could not run: said on its own line, the suite goes on. */
export function skipped(name, reason) {
  console.log(`${name}: not measured (${reason})`);
  recorded.push({ name, skipped: reason });
}

export async function writeResults(file, extra) {
  await fs.writeFile(file, JSON.stringify({ ...extra, figures: recorded }, null, 2) + "\n");
}

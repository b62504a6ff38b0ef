// CPU time of every thread of the app's process tree, read from /proc, so that a slow case says
// where its time went: the page's main thread, the PDF worker, the script engine's compiler and
// collector threads, the host, software drawing.
import fs from "node:fs";
import { descendantsOf } from "./process_tree.mjs";

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

function readText(file) {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return null; // the thread or process ended meanwhile
  }
}

/**
 * CPU of every thread now: "pid/tid" → { name: "process: thread", ms } (user + system). Kept per
 * thread, so that a thread that ends or starts between two readings costs no other thread of
 * its name anything.
 */
export function threadCpu(root) {
  const threads = new Map();
  for (const pid of descendantsOf(root)) {
    const process = readText(`/proc/${pid}/comm`)?.trim();
    let tids = [];
    try {
      tids = fs.readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      const stat = readText(`/proc/${pid}/task/${tid}/stat`);
      const name = readText(`/proc/${pid}/task/${tid}/comm`)?.trim();
      if (!stat || !name || !process) continue;
      // Fields resume after the command's closing parenthesis: state is field 3, utime 14.
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const ms = ((Number(fields[11]) + Number(fields[12])) * 1000) / TICKS_PER_SECOND;
      threads.set(`${pid}/${tid}`, { name: `${process}: ${name}`, ms });
    }
  }
  return threads;
}

/**
 * Adds up CPU per thread name over the timed part of several runs: call start(root) and stop()
 * around each (root: the app's pid, which may differ per run); line() prints the busiest per
 * run. A thread that ends before stop() (a retired worker) is not counted.
 */
export function threadCpuMeter() {
  const sums = new Map();
  let root = 0;
  let before = null;
  let runs = 0;
  let wall = 0;
  let startedAt = 0;
  return {
    start(pid) {
      root = pid;
      before = threadCpu(root);
      startedAt = performance.now();
    },
    stop() {
      const after = threadCpu(root);
      wall += performance.now() - startedAt;
      runs += 1;
      for (const [thread, { name, ms }] of after) {
        const spent = ms - (before.get(thread)?.ms ?? 0);
        if (spent > 0) sums.set(name, (sums.get(name) ?? 0) + spent);
      }
    },
    /** One run of a tree that started with it: everything it has spent so far, in `ms` wall. */
    countSinceStart(pid, ms) {
      root = pid;
      before = new Map();
      startedAt = performance.now() - ms;
      this.stop();
    },
    line(top = 8) {
      if (runs === 0) return "";
      const busiest = [...sums]
        .sort((a, b) => b[1] - a[1])
        .slice(0, top)
        .map(([key, ms]) => `${key} ${(ms / runs).toFixed(0)}`);
      const total = [...sums.values()].reduce((sum, ms) => sum + ms, 0) / runs;
      return (
        `  (CPU per run, ms, of ${(wall / runs).toFixed(0)} ms wall: all threads ${total.toFixed(0)}; ` +
        `${busiest.join(", ")})`
      );
    },
  };
}

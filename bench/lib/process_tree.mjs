// Resident memory of a process and all its descendants (the app, its web and network
// processes), read from /proc.
import fs from "node:fs";

function parentOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    // The command name may hold spaces; fields resume after its closing parenthesis.
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return null;
  }
}

export function descendantsOf(root) {
  const children = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const parent = parentOf(name);
    if (parent === null) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
  }
  const tree = [];
  const queue = [root];
  while (queue.length > 0) {
    const pid = queue.shift();
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

function rssBytes(pid) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    const match = /^VmRSS:\s+(\d+) kB/m.exec(status);
    return match ? Number(match[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

/** Summed RSS of the tree right now, in bytes. */
export function treeRss(root) {
  return descendantsOf(root).reduce((sum, pid) => sum + rssBytes(pid), 0);
}

/** Samples the tree's RSS every `intervalMs` until stop(); stop() returns the peak in bytes. */
export function rssSampler(root, intervalMs = 20) {
  let peak = 0;
  let tree = descendantsOf(root);
  let ticks = 0;
  const sample = () => {
    // New processes appear rarely; look for them now and then only.
    if (++ticks % 5 === 0) tree = descendantsOf(root);
    peak = Math.max(
      peak,
      tree.reduce((sum, pid) => sum + rssBytes(pid), 0),
    );
  };
  sample();
  const timer = setInterval(sample, intervalMs);
  return {
    stop() {
      clearInterval(timer);
      sample();
      return peak;
    },
  };
}

function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]); // utime + stime
  } catch {
    return 0;
  }
}

/**
 * Waits until the tree has used under a tenth of one CPU over a quarter second (or `limitMs`
 * passed): the preview may still be drawing a large file from the run before.
 */
export async function untilIdle(root, limitMs = 60000) {
  const ticksPerSecond = 100;
  const windowMs = 250;
  const deadline = Date.now() + limitMs;
  const total = () => descendantsOf(root).reduce((sum, pid) => sum + cpuTicks(pid), 0);
  let before = total();
  while (Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, windowMs));
    const now = total();
    if (((now - before) / ticksPerSecond) * 1000 < windowMs * 0.1) return;
    before = now;
  }
}

import type { StateUpdate } from "./workingSet";

/**
 * The state changes of a job over many files, applied together a few times a second rather than
 * one screen update per file: each update redraws the list, and on the page's one thread that
 * would slow the job down more than the job itself takes.
 */
export function batchedUpdates(
  update: (change: StateUpdate) => void,
  intervalMs = 250,
): { update(change: StateUpdate): void; flush(): void } {
  let pending: StateUpdate[] = [];
  let timer: ReturnType<typeof setTimeout> | undefined;
  const flush = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    if (pending.length === 0) return;
    const batch = pending;
    pending = [];
    update((state) => batch.reduce((next, change) => change(next), state));
  };
  return {
    update(change) {
      pending.push(change);
      timer ??= setTimeout(flush, intervalMs);
    },
    flush,
  };
}

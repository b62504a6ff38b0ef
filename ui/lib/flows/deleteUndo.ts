import { failureMessage, type OperationContext } from "./operationContext";
import type { FileIdentity } from "../host/pdfHost";
import type { DeleteUndo, UndoItem } from "../state/deleteUndo";
import {
  endJob,
  keepActiveValid,
  startJob,
  type PdfEntry,
  type StateUpdate,
  type WorkingSetState,
} from "../state/workingSet";

export type { DeleteUndo, UndoItem } from "../state/deleteUndo";

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

/** What the action bar says after a Delete, e.g. "Deleted 3 pages from 2 files; ...". */
export function deleteSummary(items: UndoItem[]): string {
  const pages = items.reduce((sum, item) => sum + item.pages, 0);
  const done = `Deleted ${plural(pages, "page")} from ${plural(items.length, "file")}`;
  const trashed = items.filter((item) => item.token !== undefined).length;
  const permanent = items.filter((item) => item.permanent).length;
  const gone = `${plural(permanent, "file")} ${permanent === 1 ? "was" : "were"} deleted permanently`;
  if (permanent > 0 && trashed > 0) {
    return `${done}; the other old versions are in the Trash, but ${gone}.`;
  }
  if (permanent > 0) return `${done}; ${gone}.`;
  if (trashed > 0) {
    return `${done}; the old ${trashed === 1 ? "version is" : "versions are"} in the Trash.`;
  }
  return `${done}.`;
}

/** Whether Undo can bring anything back. */
export function canUndo(undo: DeleteUndo | undefined): boolean {
  return undo?.items.some((item) => !item.permanent) ?? false;
}

/** Puts entries back where they were in the list: over their later selves, or at their index. */
export function putBackEntries(restored: { entry: PdfEntry; index: number }[]): StateUpdate {
  return (state: WorkingSetState) => {
    const entries = [...state.entries];
    for (const { entry, index } of [...restored].sort((a, b) => a.index - b.index)) {
      const at = entries.findIndex((listed) => listed.id === entry.id);
      if (at >= 0) {
        entries[at] = entry;
      } else {
        entries.splice(Math.min(index, entries.length), 0, entry);
      }
    }
    return keepActiveValid({ ...state, entries });
  };
}

/**
 * Undo of a Delete: every file back as it was, from the Trash, and every entry back in the list.
 * A file changed since is left alone (the host refuses) and the user is told.
 */
export async function undoDelete(ctx: OperationContext, undo: DeleteUndo): Promise<void> {
  ctx.update(startJob("Undo: putting the files back"));
  const restored: { entry: PdfEntry; index: number }[] = [];
  const failures: string[] = [];
  for (const item of undo.items) {
    if (item.permanent) continue;
    if (item.token === undefined) {
      restored.push({ entry: item.before, index: item.index });
      continue;
    }
    try {
      const identity = await ctx.host.restoreTrashedPdf(
        item.token,
        item.removed ? undefined : item.written,
      );
      restored.push({ entry: { ...item.before, identity, isLoading: false }, index: item.index });
    } catch (failure) {
      failures.push(failureMessage(failure, `${item.before.name} could not be put back.`));
    }
  }
  const putBack = putBackEntries(restored);
  const more = failures.length > 1 ? ` (${failures.length - 1} more could not be put back.)` : "";
  ctx.update((state) => ({
    ...endJob(`Put back ${plural(restored.length, "file")}.`)(putBack(state)),
    errorMessage: failures.length > 0 ? `${failures[0]}${more}` : "",
  }));
}

import { engineWorkOn } from "./engineFailure";
import { ensureLoaded } from "./entryLoading";
import { failureMessage, type OperationContext } from "./operationContext";
import { parsePageSelection, selectionTextFor } from "./pageSelection";
import { removePagesOf } from "./pdfWorker";
import { fileBytes, pdfFile } from "./pdfBytes";
import {
  keepActiveValid,
  setErrorMessage,
  type DeleteConfirmation,
  type PdfEntry,
  type StateUpdate,
} from "./workingSet";

/** The red text of a confirmation line, e.g. "Entire file on disk", "Pages 2-4 in list only". */
export function confirmationText(confirmation: DeleteConfirmation): string {
  const what = confirmation.isEntireFile ? "Entire file" : `Pages ${confirmation.pageSpec}`;
  return `${what}${confirmation.changesDisk ? " on disk" : " in list only"}`;
}

/** Delete, first step: builds the confirmation lines for the ticked entries; opens the dialog. */
export async function prepareDelete(ctx: OperationContext, entries: PdfEntry[]): Promise<void> {
  const ticked = entries.filter((entry) => entry.checked);
  if (ticked.length === 0) {
    ctx.update(setErrorMessage("Select at least one PDF."));
    return;
  }
  try {
    const confirmations: DeleteConfirmation[] = [];
    for (const entry of ticked) {
      const loaded = await ensureLoaded(ctx, entry);
      const pageSpec = selectionTextFor(
        "confirmDelete",
        ctx.pageInputText(entry.id),
        loaded.selectedPages,
      );
      const pages = parsePageSelection(pageSpec, loaded.pageCount);
      confirmations.push({
        fileId: entry.id,
        fileName: entry.name,
        pageSpec,
        isEntireFile: pages.length >= loaded.pageCount,
        changesDisk: entry.path !== undefined,
      });
    }
    ctx.update((state) => ({ ...state, deleteConfirmations: confirmations }));
  } catch (failure) {
    ctx.update(setErrorMessage(failureMessage(failure, "Unable to prepare delete confirmation.")));
  }
}

/** What happened to one confirmed entry. */
type DeleteOutcome =
  | { id: string; changesDisk: boolean; kind: "removed" }
  | { id: string; changesDisk: boolean; kind: "rewritten"; changes: Partial<PdfEntry> };

/** Removes and rewrites entries as the outcomes say, and drops their confirmation lines. */
function applyOutcomes(outcomes: DeleteOutcome[]): StateUpdate {
  const removed = new Set(outcomes.filter((o) => o.kind === "removed").map((o) => o.id));
  const rewritten = new Map<string, Partial<PdfEntry>>();
  for (const outcome of outcomes) {
    if (outcome.kind === "rewritten") {
      rewritten.set(outcome.id, outcome.changes);
    }
  }
  return (state) =>
    keepActiveValid({
      ...state,
      entries: state.entries
        .filter((entry) => !removed.has(entry.id))
        .map((entry) => {
          const changes = rewritten.get(entry.id);
          return changes ? { ...entry, ...changes } : entry;
        }),
      deleteConfirmations: state.deleteConfirmations.filter(
        (line) => !removed.has(line.fileId) && !rewritten.has(line.fileId),
      ),
    });
}

async function deletePages(ctx: OperationContext, entry: PdfEntry): Promise<DeleteOutcome> {
  const loaded = await ensureLoaded(ctx, entry);
  const text = selectionTextFor("applyDelete", ctx.pageInputText(entry.id), loaded.selectedPages);
  const chosen = new Set(parsePageSelection(text, loaded.pageCount));
  const changesDisk = entry.path !== undefined;

  if (chosen.size >= loaded.pageCount) {
    if (entry.path !== undefined) {
      await ctx.host.deletePdfFile(entry.path, loaded.identity);
    }
    return { id: entry.id, changesDisk, kind: "removed" };
  }

  // The document itself loses the pages, so its outline, links, labels, form and information
  // stay for the pages that remain.
  const bytes = await engineWorkOn(
    entry.name,
    removePagesOf(await fileBytes(loaded.file!), [...chosen]),
  );
  const keptCount = loaded.pageCount - chosen.size;
  // Written only over the very file that was loaded; the host refuses, writing nothing, when
  // another program has replaced or removed it since.
  const identity =
    entry.path !== undefined
      ? await ctx.host.overwritePdfFile(entry.path, bytes, loaded.identity)
      : undefined;
  return {
    id: entry.id,
    changesDisk,
    kind: "rewritten",
    changes: {
      file: pdfFile(bytes, loaded.name),
      identity,
      size: bytes.byteLength,
      pageCount: keptCount,
      selectedPages: `1-${keptCount}`,
      isLoading: false,
    },
  };
}

/**
 * Delete, second step: walks the list as shown when "Delete" was pressed, one confirmed entry
 * at a time. If a step fails, what already changed on disk is still reflected in the list and
 * only the lines still to do stay in the dialog.
 */
export async function applyDelete(
  ctx: OperationContext,
  entries: PdfEntry[],
  confirmations: DeleteConfirmation[],
): Promise<void> {
  const ids = new Set(confirmations.map((line) => line.fileId));
  const outcomes: DeleteOutcome[] = [];
  try {
    for (const entry of entries) {
      if (ids.has(entry.id)) {
        outcomes.push(await deletePages(ctx, entry));
      }
    }
  } catch (failure) {
    const done = applyOutcomes(outcomes.filter((outcome) => outcome.changesDisk));
    const errorMessage = failureMessage(failure, "Unable to delete selected pages.");
    ctx.update((state) => ({ ...done(state), errorMessage }));
    return;
  }
  const done = applyOutcomes(outcomes);
  ctx.update((state) => ({ ...done(state), errorMessage: "", deleteConfirmations: [] }));
}

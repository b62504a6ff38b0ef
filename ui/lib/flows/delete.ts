import { deleteSummary, type UndoItem } from "./deleteUndo";
import { isLoaded, openEntry } from "./entryLoading";
import { deleteProgressText } from "../state/jobProgress";
import { batchedUpdates } from "../state/jobUpdates";
import { failureMessage, type OperationContext } from "./operationContext";
import { parsePageSelection, selectionTextFor } from "../engine/pageSelection";
import { EngineClient, hostWriteSink, pdfFile, type ChunkSink } from "../engineClient";
import type { FileIdentity } from "../host/pdfHost";
import {
  endJob,
  jobProgress,
  keepActiveValid,
  markRow,
  setErrorMessage,
  startJob,
  type DeleteConfirmation,
  type PdfEntry,
  type StateUpdate,
} from "../state/workingSet";

const progress = deleteProgressText;

/** The red text of a confirmation line, e.g. "Entire file on disk", "Pages 2-4 in list only". */
export function confirmationText(confirmation: DeleteConfirmation): string {
  const what = confirmation.isEntireFile ? "Entire file" : `Pages ${confirmation.pageSpec}`;
  return `${what}${confirmation.changesDisk ? " on disk" : " in list only"}`;
}

/** Said under the line of a file on a disk without a Trash, before anything happens. */
export function noTrashWarning(confirmation: DeleteConfirmation): string {
  return `${confirmation.fileName} cannot be moved to the Trash; it will be deleted permanently.`;
}

/** Delete, first step: builds the confirmation lines for the ticked entries; opens the dialog. */
export async function prepareDelete(ctx: OperationContext, entries: PdfEntry[]): Promise<void> {
  const ticked = entries.filter((entry) => entry.checked);
  // A new Delete ends the chance to take back the one before.
  ctx.update((state) => ({
    ...state,
    job: state.job?.undo ? { ...state.job, undo: undefined } : state.job,
    markedRow: null,
  }));
  if (ticked.length === 0) {
    ctx.update(setErrorMessage("Select at least one PDF."));
    return;
  }
  const capacity = ticked.reduce((largest, entry) => Math.max(largest, entry.size), 0);
  let engine: EngineClient | undefined;
  const updates = batchedUpdates(ctx.update);
  // The row that stopped the first step is marked: its file, or its selection.
  let at: { id: string; selectionWrong: boolean } | undefined;
  try {
    const confirmations: DeleteConfirmation[] = [];
    for (const entry of ticked) {
      let loaded = entry;
      at = { id: entry.id, selectionWrong: false };
      if (!isLoaded(entry)) {
        engine ??= await EngineClient.start(ctx.host, capacity);
        const updating = { ...ctx, update: updates.update };
        loaded = (await openEntry(updating, engine, entry, { countOnly: true })).entry;
      }
      const pageSpec = selectionTextFor(
        "confirmDelete",
        ctx.pageInputText(entry.id),
        loaded.selectedPages,
      );
      at.selectionWrong = true;
      const pages = parsePageSelection(pageSpec, loaded.pageCount);
      at = undefined;
      confirmations.push({
        fileId: entry.id,
        fileName: entry.name,
        pageSpec,
        isEntireFile: pages.length >= loaded.pageCount,
        changesDisk: entry.path !== undefined,
      });
    }
    // Said before anything happens: a disk without a Trash means no way back.
    await Promise.all(
      confirmations.map(async (line, index) => {
        const path = ticked[index].path;
        if (path === undefined) return;
        const trashable = await ctx.host.canTrashPdfFile(path).catch(() => false);
        if (!trashable) line.noTrash = true;
      }),
    );
    updates.flush();
    ctx.update((state) => ({ ...state, deleteConfirmations: confirmations }));
  } catch (failure) {
    updates.flush();
    if (at) ctx.update(markRow(at.id, at.selectionWrong));
    ctx.update(setErrorMessage(failureMessage(failure, "Unable to prepare delete confirmation.")));
  } finally {
    engine?.release();
  }
}

/** What happened to one confirmed entry, and how to take it back. */
type DeleteOutcome = { id: string; changesDisk: boolean; undo: UndoItem } & (
  | { kind: "removed" }
  | { kind: "rewritten"; changes: Partial<PdfEntry> }
);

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

/** Collects chunks into the bytes of a File, for an entry that lives only in the list. */
function fileSink(): { write: ChunkSink; file(name: string): File } {
  const chunks: Uint8Array[] = [];
  return {
    write: async (chunk) => void chunks.push(chunk.slice()),
    file: (name) => pdfFile(chunks, name),
  };
}

async function deletePages(
  ctx: OperationContext,
  engine: EngineClient,
  entry: PdfEntry,
  place: { index: number; noTrash: boolean },
): Promise<DeleteOutcome> {
  const changesDisk = entry.path !== undefined;
  const undo: UndoItem = { before: entry, index: place.index, pages: 0, removed: false };
  if (!isLoaded(entry) && !entry.path) {
    throw new Error(`Unable to load ${entry.name}.`);
  }
  // The selection is read against the page count; a file on disk is read here if need be.
  let loaded = entry;
  let opened = false;
  if (!isLoaded(entry)) {
    loaded = (await openEntry(ctx, engine, entry)).entry;
    opened = true;
  }
  const text = selectionTextFor("applyDelete", ctx.pageInputText(entry.id), loaded.selectedPages);
  const chosen = new Set(parsePageSelection(text, loaded.pageCount));

  if (chosen.size >= loaded.pageCount) {
    undo.pages = loaded.pageCount;
    undo.removed = true;
    // To the Trash; for good only where the user was told there is none and went on.
    if (entry.path !== undefined && place.noTrash) {
      await ctx.host.deletePdfFile(entry.path, loaded.identity);
      undo.permanent = true;
    } else if (entry.path !== undefined) {
      undo.token = await ctx.host.trashPdfFile(entry.path, loaded.identity);
    }
    return { id: entry.id, changesDisk, kind: "removed", undo };
  }
  undo.pages = chosen.size;

  const kept: number[] = [];
  for (let index = 0; index < loaded.pageCount; index++) {
    if (!chosen.has(index)) {
      kept.push(index);
    }
  }
  if (!opened) await openEntry(ctx, engine, loaded);
  // The document itself loses the pages, so its outline, links, labels, form and information
  // stay for the pages that remain. A file on disk is written only over the very file that was
  // loaded: the host refuses, writing nothing, when another program has replaced it since.
  const output = await engine.output();
  let session: string | null = null;
  try {
    let size = 0;
    let identity: FileIdentity | undefined;
    let file: File | undefined;
    if (loaded.path !== undefined) {
      // The old version goes to the Trash first, under its own name.
      if (place.noTrash) {
        undo.permanent = true;
      } else {
        undo.token = await ctx.host.trashPdfCopy(loaded.path, loaded.identity);
      }
      session = await ctx.host.beginPdfOverwrite(loaded.path, loaded.identity);
      const write = hostWriteSink(ctx.host, session, (bytes) => (size += bytes));
      await output.rewriteWithout([...chosen], write, loaded.name);
      identity = await ctx.host.commitPdfWrite(session);
      undo.written = identity;
      session = null;
    } else {
      const sink = fileSink();
      await output.rewriteWithout([...chosen], sink.write, loaded.name);
      file = sink.file(loaded.name);
      size = file.size;
    }
    return {
      id: entry.id,
      changesDisk,
      undo,
      kind: "rewritten",
      changes: {
        ...(file && { file }),
        ...(identity && { identity }),
        size,
        pageCount: kept.length,
        selectedPages: `1-${kept.length}`,
        isLoading: false,
      },
    };
  } finally {
    if (session !== null) void ctx.host.abortPdfWrite(session).catch(() => {});
    output.close();
  }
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
  const lines = new Map(confirmations.map((line) => [line.fileId, line]));
  const confirmed = entries.filter((entry) => lines.has(entry.id));
  const outcomes: DeleteOutcome[] = [];
  const updates = batchedUpdates(ctx.update);
  const jobCtx = { ...ctx, update: updates.update };
  ctx.update(startJob(progress(0, confirmed.length)));
  const engine = await EngineClient.start(
    ctx.host,
    confirmed.reduce((largest, entry) => Math.max(largest, entry.size), 0),
  );
  try {
    for (const entry of confirmed) {
      const place = { index: entries.indexOf(entry), noTrash: !!lines.get(entry.id)?.noTrash };
      outcomes.push(await deletePages(jobCtx, engine, entry, place));
      updates.update(jobProgress(progress(outcomes.length, confirmed.length)));
    }
    updates.flush();
  } catch (failure) {
    updates.flush();
    // What already changed on disk shows in the list, and can be taken back.
    const onDisk = outcomes.filter((outcome) => outcome.changesDisk);
    const done = applyOutcomes(onDisk);
    const errorMessage = failureMessage(failure, "Unable to delete selected pages.");
    const items = onDisk.map((outcome) => outcome.undo);
    const ending =
      items.length > 0 ? endJob(deleteSummary(items), Date.now(), { undo: { items } }) : endJob();
    ctx.update((state) => ({ ...ending(done(state)), errorMessage }));
    return;
  } finally {
    engine.release();
  }
  const done = applyOutcomes(outcomes);
  const items = outcomes.map((outcome) => outcome.undo);
  ctx.update((state) => ({
    ...endJob(deleteSummary(items), Date.now(), { undo: { items } })(done(state)),
    errorMessage: "",
    deleteConfirmations: [],
  }));
}

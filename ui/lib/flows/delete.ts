import { parsePageSelection, selectionTextFor } from "../engine/pageSelection";
import { EngineClient, hostWriteSink, pdfFile, type ChunkSink } from "../engineClient";
import type { FileIdentity } from "../host/pdfHost";
import { batchedUpdates } from "../state/jobUpdates";
import {
  endJob,
  jobProgress,
  keepActiveValid,
  setErrorMessage,
  startJob,
  type DeleteConfirmation,
  type PdfEntry,
  type StateUpdate,
} from "../state/workingSet";
import { isLoaded, openEntry } from "./entryLoading";
import { failureMessage, type OperationContext } from "./operationContext";

const progress = (done: number, total: number) =>
  `Delete: ${done} of ${total} file${total === 1 ? "" : "s"}`;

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
  const capacity = ticked.reduce((largest, entry) => Math.max(largest, entry.size), 0);
  let engine: EngineClient | undefined;
  const updates = batchedUpdates(ctx.update);
  try {
    const confirmations: DeleteConfirmation[] = [];
    for (const entry of ticked) {
      let loaded = entry;
      if (!isLoaded(entry)) {
        engine ??= await EngineClient.start(ctx.host, capacity);
        loaded = (await openEntry({ ...ctx, update: updates.update }, engine, entry)).entry;
      }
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
    updates.flush();
    ctx.update((state) => ({ ...state, deleteConfirmations: confirmations }));
  } catch (failure) {
    updates.flush();
    ctx.update(setErrorMessage(failureMessage(failure, "Unable to prepare delete confirmation.")));
  } finally {
    engine?.release();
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
): Promise<DeleteOutcome> {
  const changesDisk = entry.path !== undefined;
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
    if (entry.path !== undefined) {
      await ctx.host.deletePdfFile(entry.path, loaded.identity);
    }
    return { id: entry.id, changesDisk, kind: "removed" };
  }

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
      session = await ctx.host.beginPdfOverwrite(loaded.path, loaded.identity);
      const write = hostWriteSink(ctx.host, session, (bytes) => (size += bytes));
      await output.rewriteWithout([...chosen], write, loaded.name);
      identity = await ctx.host.commitPdfWrite(session);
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
  const ids = new Set(confirmations.map((line) => line.fileId));
  const confirmed = entries.filter((entry) => ids.has(entry.id));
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
      outcomes.push(await deletePages(jobCtx, engine, entry));
      updates.update(jobProgress(progress(outcomes.length, confirmed.length)));
    }
    updates.flush();
  } catch (failure) {
    updates.flush();
    const done = applyOutcomes(outcomes.filter((outcome) => outcome.changesDisk));
    const errorMessage = failureMessage(failure, "Unable to delete selected pages.");
    ctx.update((state) => ({ ...endJob()(done(state)), errorMessage }));
    return;
  } finally {
    engine.release();
  }
  const done = applyOutcomes(outcomes);
  const count = outcomes.length;
  ctx.update((state) => ({
    ...endJob(`Delete: ${count} file${count === 1 ? "" : "s"} done.`)(done(state)),
    errorMessage: "",
    deleteConfirmations: [],
  }));
}

import { isLoaded, openEntry } from "./entryLoading";
import { extractCheckingText, extractProgressText } from "../state/jobProgress";
import { batchedUpdates } from "../state/jobUpdates";
import { failureMessage, type OperationContext } from "./operationContext";
import { parsePageSelection, selectionTextFor } from "../engine/pageSelection";
import { EngineClient, hostWriteSink, type ChunkSink, type PdfOutput } from "../engineClient";
import {
  endJob,
  jobProgress,
  markRow,
  setErrorMessage,
  startJob,
  type PdfEntry,
} from "../state/workingSet";

// Files whose reading has begun before the one being written is done.
const READ_AHEAD = 3;

/** The user pressed Cancel: the run stops, and its file is given up. */
export class JobCancelled extends Error {
  constructor() {
    super("Cancelled.");
  }
}

/** Where a run failed: the entry it was at, and whether its selection was the trouble. */
class EntryFailure extends Error {
  constructor(
    readonly failure: unknown,
    readonly entryId: string,
    readonly selectionWrong: boolean,
  ) {
    super("entry failure");
  }
}

/** The done message; the new file is not encrypted, even where a source was. */
export function savedText(pages: number, fromEncrypted: boolean, target?: string): string {
  const saved = `Extract/Concat: ${pages} page${pages === 1 ? "" : "s"} saved${target ? ` to ${target}` : ""}.`;
  return fromEncrypted
    ? `${saved} Pages from encrypted files were saved without encryption.`
    : saved;
}

/**
 * "Extract/Concat": the chosen pages of every ticked entry, in list order, into one new PDF in
 * the file the user picks in the host's save dialog. Every ticked entry is counted and every
 * selection checked before the dialog opens, so that only writing can fail after it; the output
 * then goes to the host in chunks as each entry's pages are copied, one entry's document held at
 * a time. `entries` is the whole list as shown.
 */
export async function extractConcat(ctx: OperationContext, entries: PdfEntry[]): Promise<void> {
  const ticked = entries.filter((entry) => entry.checked);
  if (ticked.length === 0) {
    ctx.update(setErrorMessage("Select at least one PDF."));
    return;
  }
  let cancelled = false;
  const stopIfCancelled = () => {
    if (cancelled) throw new JobCancelled();
  };
  let session: string | null = null;
  let engine: EngineClient | undefined;
  let output: PdfOutput | undefined;
  const updates = batchedUpdates(ctx.update);
  const jobCtx = { ...ctx, update: updates.update };
  ctx.update(startJob(extractCheckingText(0, ticked.length), Date.now(), () => (cancelled = true)));
  try {
    engine = await EngineClient.start(
      ctx.host,
      ticked.reduce((largest, entry) => Math.max(largest, entry.size), 0),
    );
    // Every file counted and every selection read before the save dialog.
    const loaded: PdfEntry[] = [];
    const chosen: number[][] = [];
    for (const [index, entry] of ticked.entries()) {
      stopIfCancelled();
      let counted = entry;
      if (!isLoaded(entry)) {
        for (const next of ticked.slice(index + 1, index + 1 + READ_AHEAD)) {
          if (!isLoaded(next)) engine.prefetch(next, { countOnly: true });
        }
        try {
          counted = (await openEntry(jobCtx, engine, entry, { countOnly: true })).entry;
        } catch (failure) {
          throw new EntryFailure(failure, entry.id, false);
        }
      }
      const text = selectionTextFor("extract", ctx.pageInputText(entry.id), counted.selectedPages);
      try {
        chosen.push(parsePageSelection(text, counted.pageCount));
      } catch (failure) {
        throw new EntryFailure(failure, entry.id, true);
      }
      loaded.push(counted);
      updates.update(jobProgress(extractCheckingText(index + 1, ticked.length)));
    }
    stopIfCancelled();
    updates.flush();

    session = await ctx.host.beginPdfSave();
    if (session === null) {
      ctx.update(endJob());
      return;
    }
    const total = chosen.reduce((sum, pages) => sum + pages.length, 0);
    const hostSink = hostWriteSink(ctx.host, session);
    // Cancel takes effect at the next chunk: nothing more goes to the file, which is given up.
    const write: ChunkSink = async (chunk) => {
      stopIfCancelled();
      await hostSink(chunk);
    };
    output = await engine.output();
    let pages = 0;
    let done = 0;
    let fromEncrypted = false;
    updates.update(jobProgress(extractProgressText(0, total, 1, ticked.length)));
    // One entry after another into the output; the next one's bytes may already be on their way
    // while one is parsed. A failure stops the run.
    const inFlight: Promise<void>[] = [];
    for (const [index, entry] of loaded.entries()) {
      stopIfCancelled();
      for (const next of loaded.slice(index + 1, index + 1 + READ_AHEAD)) engine.prefetch(next);
      const indices = chosen[index];
      const step = openEntry(jobCtx, engine, entry, {
        copy: { output, pages: { indices }, sink: write },
      }).then(
        ({ opened }) => {
          if (opened.encrypted) fromEncrypted = true;
          pages += indices.length;
          done++;
          const file = Math.min(done + 1, loaded.length);
          updates.update(jobProgress(extractProgressText(pages, total, file, loaded.length)));
        },
        (failure) => {
          throw new EntryFailure(failure, entry.id, false);
        },
      );
      step.catch(() => {});
      inFlight.push(step);
      if (inFlight.length >= READ_AHEAD) await inFlight.shift();
    }
    for (const step of inFlight) await step;
    stopIfCancelled();
    await output.finish(write);
    stopIfCancelled();
    await ctx.host.commitPdfWrite(session);
    const written = session;
    session = null;
    updates.flush();
    // The file is written; a name the host cannot give only leaves the message shorter.
    const target = await ctx.host.savedPdfTarget(written).catch(() => undefined);
    ctx.update((state) => ({
      ...endJob(
        savedText(pages, fromEncrypted, target?.name),
        Date.now(),
        target ? { saved: { ...target, session: written } } : {},
      )(state),
      errorMessage: "",
    }));
  } catch (caught) {
    updates.flush();
    if (cancelled) {
      ctx.update(endJob("Extract/Concat cancelled; nothing was written."));
      return;
    }
    const failure = caught instanceof EntryFailure ? caught.failure : caught;
    const mark =
      caught instanceof EntryFailure ? markRow(caught.entryId, caught.selectionWrong) : null;
    ctx.update((state) => ({
      ...endJob()(mark ? mark(state) : state),
      errorMessage: failureMessage(failure, "Unable to concatenate PDFs."),
    }));
  } finally {
    if (session !== null) void ctx.host.abortPdfWrite(session).catch(() => {});
    output?.close();
    engine?.release();
  }
}

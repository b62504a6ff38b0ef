import { parsePageSelection, selectionTextFor } from "../engine/pageSelection";
import { EngineClient, hostWriteSink, type PdfOutput } from "../engineClient";
import { batchedUpdates } from "../state/jobUpdates";
import { endJob, jobProgress, setErrorMessage, startJob, type PdfEntry } from "../state/workingSet";
import { isLoaded, openEntry } from "./entryLoading";
import { failureMessage, type OperationContext } from "./operationContext";

// Files whose reading has begun before the one being written is done.
const READ_AHEAD = 3;

const progress = (done: number, total: number) =>
  `Extract/Concat: ${done} of ${total} file${total === 1 ? "" : "s"}`;

/** The done message; the new file is not encrypted, even where a source was. */
export function savedText(pages: number, fromEncrypted: boolean): string {
  const saved = `Extract/Concat: ${pages} page${pages === 1 ? "" : "s"} saved.`;
  return fromEncrypted
    ? `${saved} Pages from encrypted files were saved without encryption.`
    : saved;
}

/**
 * "Extract/Concat": the chosen pages of every ticked entry, in list order, into one new PDF in
 * the file the user picks in the host's save dialog. The output goes to the host in chunks as
 * each entry's pages are copied; one entry's document is held at a time. `entries` is the
 * whole list as shown.
 */
export async function extractConcat(ctx: OperationContext, entries: PdfEntry[]): Promise<void> {
  const ticked = entries.filter((entry) => entry.checked);
  if (ticked.length === 0) {
    ctx.update(setErrorMessage("Select at least one PDF."));
    return;
  }
  const selectionOf = (entry: PdfEntry) =>
    parsePageSelection(
      selectionTextFor("extract", ctx.pageInputText(entry.id), entry.selectedPages),
      entry.pageCount,
    );
  let session: string | null = null;
  let engine: EngineClient | undefined;
  let output: PdfOutput | undefined;
  const updates = batchedUpdates(ctx.update);
  const jobCtx = { ...ctx, update: updates.update };
  ctx.update(startJob(progress(0, ticked.length)));
  try {
    // Selections of entries whose pages are known are checked before the save dialog opens.
    const chosen = new Map(ticked.filter(isLoaded).map((entry) => [entry.id, selectionOf(entry)]));
    session = await ctx.host.beginPdfSave();
    if (session === null) {
      ctx.update(endJob());
      return;
    }
    const write = hostWriteSink(ctx.host, session);
    engine = await EngineClient.start(
      ctx.host,
      ticked.reduce((largest, entry) => Math.max(largest, entry.size), 0),
    );
    output = await engine.output();
    let pages = 0;
    let done = 0;
    let fromEncrypted = false;
    // One entry after another into the output; the next one's bytes may already be on their way
    // while one is parsed. A failure stops the run.
    const inFlight: Promise<void>[] = [];
    for (const [index, entry] of ticked.entries()) {
      // The first bytes of the next few files are read ahead, so the worker never waits for them.
      for (const next of ticked.slice(index + 1, index + 1 + READ_AHEAD)) engine.prefetch(next);
      // Its pages go into the output in the request that parses it: by index when they were
      // checked before, else by the selection text, read against the page count found.
      const indices = chosen.get(entry.id);
      const selection = selectionTextFor(
        "extract",
        ctx.pageInputText(entry.id),
        entry.selectedPages,
      );
      const step = openEntry(jobCtx, engine, entry, {
        copy: { output, pages: indices ? { indices } : { selection }, sink: write },
      }).then(({ opened }) => {
        if (opened.encrypted) fromEncrypted = true;
        pages += indices?.length ?? parsePageSelection(selection, opened.pageCount).length;
        updates.update(jobProgress(progress(++done, ticked.length)));
      });
      step.catch(() => {});
      inFlight.push(step);
      if (inFlight.length >= READ_AHEAD) await inFlight.shift();
    }
    for (const step of inFlight) await step;
    await output.finish(write);
    await ctx.host.commitPdfWrite(session);
    session = null;
    updates.flush();
    ctx.update((state) => ({
      ...endJob(savedText(pages, fromEncrypted))(state),
      errorMessage: "",
    }));
  } catch (failure) {
    updates.flush();
    ctx.update((state) => ({
      ...endJob()(state),
      errorMessage: failureMessage(failure, "Unable to concatenate PDFs."),
    }));
  } finally {
    if (session !== null) void ctx.host.abortPdfWrite(session).catch(() => {});
    output?.close();
    engine?.release();
  }
}

import { isLoaded, openEntry } from "./entryLoading";
import { failureMessage, type OperationContext } from "./operationContext";
import { parsePageSelection, selectionTextFor } from "./pageSelection";
import { hostWriteSink, PdfEngine, type PdfOutput } from "./pdfWorker";
import { endJob, jobProgress, setErrorMessage, startJob, type PdfEntry } from "./workingSet";

const progress = (done: number, total: number) =>
  `Extract/Concat: ${done} of ${total} file${total === 1 ? "" : "s"}`;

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
  let engine: PdfEngine | undefined;
  let output: PdfOutput | undefined;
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
    engine = await PdfEngine.start(
      ctx.host,
      ticked.reduce((largest, entry) => Math.max(largest, entry.size), 0),
    );
    output = await engine.output();
    let pages = 0;
    // One entry after another: a failure stops the run before later files are read.
    for (const [done, entry] of ticked.entries()) {
      const opened = await openEntry(ctx, engine, entry);
      const indices = chosen.get(entry.id) ?? selectionOf(opened.entry);
      await output.copy(indices, write, opened.entry.name);
      pages += indices.length;
      ctx.update(jobProgress(progress(done + 1, ticked.length)));
    }
    await output.finish(write);
    await ctx.host.commitPdfWrite(session);
    session = null;
    ctx.update((state) => ({
      ...endJob(`Extract/Concat: ${pages} page${pages === 1 ? "" : "s"} saved.`)(state),
      errorMessage: "",
    }));
  } catch (failure) {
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

import { engineWorkOn } from "./engineFailure";
import { ensureLoaded } from "./entryLoading";
import { failureMessage, type OperationContext } from "./operationContext";
import { parsePageSelection, selectionTextFor } from "./pageSelection";
import { startAssembly } from "./pdfWorker";
import { fileBytes } from "./pdfBytes";
import { setErrorMessage, type PdfEntry } from "./workingSet";

/**
 * "Extract/Concat": the chosen pages of every ticked entry, in list order, into one new PDF that
 * the host saves through its save dialog. `entries` is the whole list as shown.
 */
export async function extractConcat(ctx: OperationContext, entries: PdfEntry[]): Promise<void> {
  const ticked = entries.filter((entry) => entry.checked);
  if (ticked.length === 0) {
    ctx.update(setErrorMessage("Select at least one PDF."));
    return;
  }
  const output = await startAssembly();
  try {
    // One entry after another: a failure stops the run before later files are read.
    for (const entry of ticked) {
      const loaded = await ensureLoaded(ctx, entry);
      const text = selectionTextFor("extract", ctx.pageInputText(entry.id), loaded.selectedPages);
      const indices = parsePageSelection(text, loaded.pageCount);
      await engineWorkOn(
        entry.name,
        output.append(await fileBytes(loaded.file!), indices, loaded.name),
      );
    }
    const bytes = await output.save();
    output.close(); // before the save dialog, which may stay open a while
    const saved = await ctx.host.savePdfFile(bytes);
    if (saved) {
      ctx.update(setErrorMessage(""));
    }
  } catch (failure) {
    ctx.update(setErrorMessage(failureMessage(failure, "Unable to concatenate PDFs.")));
  } finally {
    output.close();
  }
}

import { engineWorkOn } from "./engineFailure";
import { failureMessage, type OperationContext } from "./operationContext";
import { pdfFile } from "./pdfBytes";
import { countPagesOf } from "./pdfWorker";
import { patchEntry, type PdfEntry, type WorkingSetState } from "./workingSet";

type LoadContext = Pick<OperationContext, "host" | "update">;

/** Applied together with clearing `isLoading` when a load fails, in the same update. */
type OnLoadFailure = (state: WorkingSetState, failure: unknown) => WorkingSetState;

async function loadEntry(
  ctx: LoadContext,
  entry: PdfEntry,
  onFailure?: OnLoadFailure,
): Promise<PdfEntry> {
  if (entry.file && entry.pageCount > 0) {
    return entry;
  }
  if (!entry.path) {
    throw new Error(`Unable to load ${entry.name}.`);
  }
  ctx.update(patchEntry(entry.id, { isLoading: true }));
  try {
    const read = await ctx.host.readPdfFile(entry.path);
    // Only the engine's own failures are put in other words; the host's refusals already name
    // the file and say what is wrong.
    const { pageCount, bytes } = await engineWorkOn(entry.name, countPagesOf(read.bytes));
    const loaded: PdfEntry = {
      ...entry,
      file: pdfFile(bytes, entry.name),
      identity: read.identity,
      size: bytes.byteLength,
      pageCount,
      selectedPages: entry.selectedPages || `1-${pageCount}`,
      isLoading: false,
    };
    ctx.update(patchEntry(entry.id, loaded));
    return loaded;
  } catch (failure) {
    const stopLoading = patchEntry(entry.id, { isLoading: false });
    ctx.update(onFailure ? (state) => onFailure(stopLoading(state), failure) : stopLoading);
    throw failure;
  }
}

/**
 * Returns the entry with bytes and a page count, reading a folder entry through the host when
 * it has none yet. Rejects with the host's string or the PDF engine's error.
 */
export function ensureLoaded(ctx: LoadContext, entry: PdfEntry): Promise<PdfEntry> {
  return loadEntry(ctx, entry);
}

/**
 * The automatic load of the active entry (`autoLoadTarget`). A failure is remembered on the state
 * in the same update that ends the load, so the entry is not read again and again.
 */
export async function loadActiveEntry(ctx: LoadContext, entry: PdfEntry): Promise<void> {
  try {
    await loadEntry(ctx, entry, (state, failure) => ({
      ...state,
      errorMessage: failureMessage(failure, "Unable to load the selected PDF."),
      autoLoadFailedId: state.activeId === entry.id ? entry.id : state.autoLoadFailedId,
    }));
  } catch {
    // Already shown through errorMessage.
  }
}

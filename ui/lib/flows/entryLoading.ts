import { CopyFailure, EngineClient, type CopyOnOpen, type OpenedSource } from "../engineClient";
import { patchEntry, type PdfEntry, type WorkingSetState } from "../state/workingSet";
import { openWithPassword, rememberedPassword } from "./passwords";
import { failureMessage, type OperationContext } from "./operationContext";

type LoadContext = Pick<OperationContext, "host" | "update" | "askPassword">;

/** Applied together with clearing `isLoading` when a load fails, in the same update. */
type OnLoadFailure = (state: WorkingSetState, failure: unknown) => WorkingSetState;

export function noPagesMessage(name: string): string {
  return `${name} has no pages that Palvix can read; it may be damaged.`;
}

/** Whether the entry's pages are known: a dropped file parsed, or a file on disk read. */
export function isLoaded(entry: PdfEntry): boolean {
  return entry.pageCount > 0 && (entry.file !== undefined || entry.path !== undefined);
}

/**
 * Opens the entry's document in `engine`, ready to copy pages from (or copying them at once,
 * with `copy`), and returns the entry with its page count. An entry on disk that was not loaded
 * yet is loaded by this read: the list shows it loading, then its pages, size and identity; its
 * bytes are not kept.
 */
export async function openEntry(
  ctx: LoadContext,
  engine: EngineClient,
  entry: PdfEntry,
  {
    copy,
    onFailure,
    countOnly = false,
  }: {
    copy?: CopyOnOpen;
    onFailure?: OnLoadFailure;
    /** Only the page count is needed: the document need not be open in `engine` after. */
    countOnly?: boolean;
  } = {},
): Promise<{ entry: PdfEntry; opened: OpenedSource }> {
  if (isLoaded(entry) && countOnly) {
    const { pageCount, size, identity } = entry;
    return { entry, opened: { pageCount, size, identity } };
  }
  if (isLoaded(entry)) {
    const opened = await engine.open({ ...entry, password: rememberedPassword(entry) }, copy);
    return { entry, opened };
  }
  if (!entry.path) {
    throw new Error(`Unable to load ${entry.name}.`);
  }
  const loadedFrom = (opened: OpenedSource): PdfEntry => ({
    ...entry,
    size: opened.size,
    identity: opened.identity,
    pageCount: opened.pageCount,
    selectedPages: entry.selectedPages || `1-${opened.pageCount}`,
    isLoading: false,
  });
  ctx.update(patchEntry(entry.id, { isLoading: true }));
  try {
    const source = { name: entry.name, path: entry.path, size: entry.size };
    // Pages are copied in list order: a job cannot wait for a password in the middle. A load
    // alone asks for it.
    const opened = copy
      ? await engine.open({ ...source, password: rememberedPassword(source) }, copy)
      : await openWithPassword(ctx, source, (password) =>
          countOnly ? engine.count({ ...source, password }) : engine.open({ ...source, password }),
        );
    const loaded = loadedFrom(opened);
    const settle = patchEntry(entry.id, loaded);
    // A file without pages is settled like a failure, in the same update that ends its load:
    // otherwise it would be the automatic load's target again at once, and read without end.
    ctx.update(
      opened.pageCount === 0 && onFailure
        ? (state) => onFailure(settle(state), new Error(noPagesMessage(entry.name)))
        : settle,
    );
    return { entry: loaded, opened };
  } catch (failure) {
    if (failure instanceof CopyFailure) {
      // Read, but its pages did not fit the selection: loaded all the same.
      ctx.update(patchEntry(entry.id, loadedFrom(failure.opened)));
      throw failure;
    }
    const stopLoading = patchEntry(entry.id, { isLoading: false });
    ctx.update(onFailure ? (state) => onFailure(stopLoading(state), failure) : stopLoading);
    throw failure;
  }
}

async function loadEntry(
  ctx: LoadContext,
  entry: PdfEntry,
  onFailure?: OnLoadFailure,
): Promise<PdfEntry> {
  if (isLoaded(entry)) {
    return entry;
  }
  if (!entry.path) {
    throw new Error(`Unable to load ${entry.name}.`);
  }
  ctx.update(patchEntry(entry.id, { isLoading: true }));
  const engine = await EngineClient.start(ctx.host, entry.size);
  try {
    return (await openEntry(ctx, engine, entry, { onFailure, countOnly: true })).entry;
  } finally {
    engine.release();
  }
}

/**
 * Returns the entry with its page count, reading a file on disk through the host when it was
 * not read yet. Rejects with the host's string or the PDF engine's error.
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

// The page's list state and every change to it, as pure updates. Each update is computed from
// the state current when it is applied, so overlapping async work never undoes other changes.

import type { DeleteUndo } from "./deleteUndo";
import type { FileIdentity, PdfFilePayload, SavedPdfTarget } from "../host/pdfHost";

export interface PdfEntry {
  id: string;
  name: string;
  /** Present only for entries listed from a folder: only those change files on disk. */
  path?: string;
  size: number;
  /**
   * A dropped or chosen file: the browser's own File, which the web view backs by the file on
   * disk (or the bytes an in-list Delete made). Entries on disk never hold their bytes: they are
   * read again whenever a job needs them.
   */
  file?: File;
  /** For an entry on disk, once loaded: the file that was read, which later reads must match. */
  identity?: FileIdentity;
  checked: boolean;
  /** 0 until the pages have been counted. */
  pageCount: number;
  selectedPages: string;
  isLoading?: boolean;
}

export type FolderStatus = "idle" | "scanning" | "ready" | "error";

/** One line of the delete confirmation dialog. */
export interface DeleteConfirmation {
  fileId: string;
  fileName: string;
  pageSpec: string;
  isEntireFile: boolean;
  changesDisk: boolean;
  /** The file's disk has no Trash: confirming deletes (the old version) permanently. */
  noTrash?: boolean;
}

export interface WorkingSetState {
  entries: PdfEntry[];
  activeId: string;
  folderPath: string;
  folderStatus: FolderStatus;
  errorMessage: string;
  searchQuery: string;
  visibleCount: number;
  isDragging: boolean;
  draggingId: string;
  dropTargetId: string;
  /** The confirmation dialog is open exactly while this is non-empty. */
  deleteConfirmations: DeleteConfirmation[];
  /**
   * The active entry whose automatic load failed; it is not loaded automatically again until an
   * entry is made active anew (an operation that needs it still loads it).
   */
  autoLoadFailedId: string;
  /** The running or last Extract/Concat or Delete, for the action bar. */
  job: JobState | null;
  /** The row the last run stopped at, marked until the next run or an edit of the row. */
  markedRow: MarkedRow | null;
  /** What the last keyboard move did, for screen readers ("Moved a.pdf to position 2 of 5."). */
  rowAnnouncement: string;
}

/** A row a run could not use: its selection is wrong, or its file could not be read. */
export interface MarkedRow {
  id: string;
  selectionWrong: boolean;
}

/** An Extract/Concat or Delete run as the action bar tells it. */
export interface JobState {
  /** What it is doing ("Extract/Concat: 12 of 250 files"), or how it ended. */
  text: string;
  running: boolean;
  /** Milliseconds since the epoch; a run is shown once it has lasted a second. */
  startedAt: number;
  endedAt?: number;
  /** A Delete that can be taken back, until the next run. */
  undo?: DeleteUndo;
  /** The file Extract/Concat saved, which the user can show in its folder or open. */
  saved?: SavedPdfTarget & { session: string };
  /** Stops the running job, nothing written; absent for a job that cannot stop. */
  cancel?: () => void;
}

export type StateUpdate = (state: WorkingSetState) => WorkingSetState;

export const PAGE_SIZE = 200;

export const initialWorkingSet: WorkingSetState = {
  entries: [],
  activeId: "",
  folderPath: "",
  folderStatus: "idle",
  errorMessage: "",
  searchQuery: "",
  visibleCount: PAGE_SIZE,
  isDragging: false,
  draggingId: "",
  dropTargetId: "",
  deleteConfirmations: [],
  autoLoadFailedId: "",
  job: null,
  markedRow: null,
  rowAnnouncement: "",
};

function withActive(state: WorkingSetState, activeId: string): WorkingSetState {
  if (activeId === state.activeId) {
    return state;
  }
  return { ...state, activeId, autoLoadFailedId: "" };
}

/** Keeps the active entry if it is still listed, else the first entry (or none). */
export function keepActiveValid(state: WorkingSetState): WorkingSetState {
  if (state.entries.some((entry) => entry.id === state.activeId)) {
    return state;
  }
  return withActive(state, state.entries[0]?.id ?? "");
}

function appendEntries(state: WorkingSetState, added: PdfEntry[]): WorkingSetState {
  if (added.length === 0) {
    return state;
  }
  const next = { ...state, entries: [...state.entries, ...added] };
  return state.entries.length === 0 ? withActive(next, added[0].id) : next;
}

// ---- adding

export function isPdfFile(file: { name: string; type: string }): boolean {
  return file.type === "application/pdf" || file.name.toLowerCase().endsWith(".pdf");
}

export function makeParsedEntry(file: File, pageCount: number): PdfEntry {
  return {
    id: crypto.randomUUID(),
    name: file.name,
    size: file.size,
    file,
    checked: true,
    pageCount,
    selectedPages: `1-${pageCount}`,
  };
}

/**
 * Appends dropped or chosen entries, skipping those whose name and size match an entry already
 * listed. Entries of one batch are not compared with each other.
 */
export function addParsedEntries(added: PdfEntry[]): StateUpdate {
  return (state) => {
    const known = new Set(state.entries.map((entry) => `${entry.name}\u0000${entry.size}`));
    return appendEntries(
      state,
      added.filter((entry) => !known.has(`${entry.name}\u0000${entry.size}`)),
    );
  };
}

/**
 * Appends a folder listing as unloaded entries, skipping paths already listed. The ids are made
 * here, once, so the returned update stays pure when applied more than once.
 */
export function addFolderFiles(listing: PdfFilePayload[]): StateUpdate {
  const added: PdfEntry[] = listing.map((file) => ({
    id: crypto.randomUUID(),
    name: file.name,
    path: file.path,
    size: file.size,
    checked: true,
    pageCount: 0,
    selectedPages: "",
  }));
  return (state) => {
    const keys = new Set(state.entries.map((entry) => entry.path ?? `${entry.name}-${entry.size}`));
    return appendEntries(
      { ...state, visibleCount: PAGE_SIZE },
      added.filter((entry) => !keys.has(entry.path ?? "")),
    );
  };
}

// ---- row and list actions

export function makeActive(id: string): StateUpdate {
  // Clicking the row again also clears a failed automatic load, so it is tried once more.
  return (state) => ({ ...state, activeId: id, autoLoadFailedId: "" });
}

export function tick(id: string, checked: boolean): StateUpdate {
  return (state) => ({
    ...state,
    entries: state.entries.map((entry) => (entry.id === id ? { ...entry, checked } : entry)),
  });
}

export function setAllChecked(checked: boolean): StateUpdate {
  return (state) => ({
    ...state,
    entries: state.entries.map((entry) => ({ ...entry, checked })),
  });
}

/** What the "Select all" box shows: the whole list, not only the rows on screen. */
export function allChecked(entries: PdfEntry[]): boolean {
  return entries.length > 0 && entries.every((entry) => entry.checked);
}

export function removeEntry(id: string): StateUpdate {
  return (state) =>
    keepActiveValid({ ...state, entries: state.entries.filter((entry) => entry.id !== id) });
}

export function clearList(): StateUpdate {
  return (state) =>
    withActive(
      { ...state, entries: [], errorMessage: "", searchQuery: "", visibleCount: PAGE_SIZE },
      "",
    );
}

export function setSearchQuery(searchQuery: string): StateUpdate {
  return (state) => ({ ...state, searchQuery, visibleCount: PAGE_SIZE });
}

export function showMore(): StateUpdate {
  return (state) => ({ ...state, visibleCount: state.visibleCount + PAGE_SIZE });
}

export function setErrorMessage(errorMessage: string): StateUpdate {
  return (state) => ({ ...state, errorMessage });
}

export function closeDeleteDialog(): StateUpdate {
  return (state) => ({ ...state, deleteConfirmations: [] });
}

export function startJob(text: string, now = Date.now(), cancel?: () => void): StateUpdate {
  return (state) => ({
    ...state,
    job: { text, running: true, startedAt: now, ...(cancel && { cancel }) },
    markedRow: null,
  });
}

/**
 * Marks the row a run stopped at, and brings it into the rendered window so that it can be
 * scrolled to (a row the search hides stays hidden; the message still names the problem).
 */
export function markRow(id: string, selectionWrong: boolean): StateUpdate {
  return (state) => {
    const at = filterEntries(state.entries, state.searchQuery).findIndex((e) => e.id === id);
    const visibleCount =
      at >= state.visibleCount ? Math.ceil((at + 1) / PAGE_SIZE) * PAGE_SIZE : state.visibleCount;
    return { ...state, markedRow: { id, selectionWrong }, visibleCount };
  };
}

export function clearMarkedRow(id: string): StateUpdate {
  return (state) => (state.markedRow?.id === id ? { ...state, markedRow: null } : state);
}

export function jobProgress(text: string): StateUpdate {
  return (state) => (state.job?.running ? { ...state, job: { ...state.job, text } } : state);
}

/** Ends the run; `result` says how it ended, empty when there is nothing to say. */
export function endJob(
  result = "",
  now = Date.now(),
  ending: Pick<JobState, "undo" | "saved"> = {},
): StateUpdate {
  return (state) =>
    state.job
      ? {
          ...state,
          job: {
            text: result,
            running: false,
            startedAt: state.job.startedAt,
            endedAt: now,
            ...ending,
          },
        }
      : state;
}

/** Whether the action bar shows the run: once it has lasted a second, and its result after. */
export function jobShown(job: JobState | null, now = Date.now()): boolean {
  if (!job) return false;
  if (job.running) return now - job.startedAt >= 1000;
  if (job.undo || job.saved) return true;
  return job.text !== "" && (job.endedAt ?? now) - job.startedAt >= 1000;
}

/** Writes `changes` over the entry with that id, if it is still listed. */
export function patchEntry(id: string, changes: Partial<PdfEntry>): StateUpdate {
  return (state) => ({
    ...state,
    entries: state.entries.map((entry) => (entry.id === id ? { ...entry, ...changes } : entry)),
  });
}

// ---- dragging

export function setDragging(isDragging: boolean): StateUpdate {
  return (state) => ({ ...state, isDragging });
}

export function startRowDrag(id: string): StateUpdate {
  return (state) => ({ ...state, draggingId: id });
}

export function dragOverRow(id: string): StateUpdate {
  return (state) => ({ ...state, dropTargetId: id });
}

export function leaveRow(): StateUpdate {
  return (state) => ({ ...state, dropTargetId: "" });
}

export function endRowDrag(): StateUpdate {
  return (state) => ({ ...state, draggingId: "", dropTargetId: "" });
}

/**
 * Moves the source entry to the target's former index: dragged down it lands just after the
 * target, dragged up just before it. Unknown or equal ids change nothing.
 */
export function moveEntry(entries: PdfEntry[], sourceId: string, targetId: string): PdfEntry[] {
  if (!sourceId || !targetId || sourceId === targetId) {
    return entries;
  }
  const from = entries.findIndex((entry) => entry.id === sourceId);
  const to = entries.findIndex((entry) => entry.id === targetId);
  if (from < 0 || to < 0) {
    return entries;
  }
  const moved = [...entries];
  const [source] = moved.splice(from, 1);
  moved.splice(to, 0, source);
  return moved;
}

/** A row drop: the drag's "text/plain" id, else the row being dragged, onto the target row. */
export function dropOnRow(draggedId: string, targetId: string): StateUpdate {
  return (state) => ({
    ...state,
    entries: moveEntry(state.entries, draggedId || state.draggingId, targetId),
    draggingId: "",
    dropTargetId: "",
  });
}

/**
 * Alt+Up/Down: the row changes places with its neighbour in the list as shown (the search may
 * hide rows between them), and the move is put into words for screen readers.
 */
export function moveEntryBy(id: string, step: -1 | 1): StateUpdate {
  return (state) => {
    const shown = filterEntries(state.entries, state.searchQuery);
    const at = shown.findIndex((entry) => entry.id === id);
    if (at < 0) return state;
    const name = shown[at].name;
    const neighbour = shown[at + step];
    if (!neighbour) {
      const edge = step < 0 ? "first" : "last";
      return { ...state, rowAnnouncement: `${name} is already ${edge}.` };
    }
    const entries = moveEntry(state.entries, id, neighbour.id);
    const position = at + step + 1;
    return {
      ...state,
      entries,
      rowAnnouncement: `Moved ${name} to position ${position} of ${shown.length}.`,
    };
  };
}

// ---- derived values

export function getActiveEntry(state: WorkingSetState): PdfEntry | undefined {
  return state.entries.find((entry) => entry.id === state.activeId);
}

export function filterEntries(entries: PdfEntry[], searchQuery: string): PdfEntry[] {
  const query = searchQuery.trim().toLowerCase();
  if (query === "") {
    return entries;
  }
  return entries.filter(
    (entry) =>
      entry.name.toLowerCase().includes(query) || (entry.path ?? "").toLowerCase().includes(query),
  );
}

export function getVisibleRows(filtered: PdfEntry[], visibleCount: number): PdfEntry[] {
  return filtered.slice(0, visibleCount);
}

export function getRemainingCount(filtered: PdfEntry[], visibleCount: number): number {
  return Math.max(0, filtered.length - visibleCount);
}

/** The active entry when it should be loaded automatically now, else undefined. */
export function autoLoadTarget(state: WorkingSetState): PdfEntry | undefined {
  const active = getActiveEntry(state);
  if (
    !active ||
    active.pageCount > 0 ||
    !active.path ||
    active.isLoading ||
    active.id === state.autoLoadFailedId
  ) {
    return undefined;
  }
  return active;
}

// ---- texts derived from the list

/** The folder status line; empty when no line is shown. */
export function folderStatusText(state: WorkingSetState): string {
  if (state.folderStatus === "scanning") {
    return "Scanning folder...";
  }
  if (state.folderPath === "") {
    return "";
  }
  const count = state.entries.length;
  return `${count} PDF${count === 1 ? "" : "s"} indexed`;
}

export function matchCountText(count: number): string {
  return `${count} match${count === 1 ? "" : "es"}`;
}

export function showMoreText(remaining: number): string {
  return `Show ${Math.min(PAGE_SIZE, remaining)} more`;
}

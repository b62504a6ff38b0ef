// What a finished Delete keeps so that Undo can put its files back: plain data in the list state.

import type { FileIdentity } from "../host/pdfHost";
import type { PdfEntry } from "./workingSet";

/** One entry a Delete changed, and what it takes to put it back. */
export interface UndoItem {
  /** The entry as it was before the Delete, and its place in the list then. */
  before: PdfEntry;
  index: number;
  /** How many pages it lost. */
  pages: number;
  /** The whole entry left the list (and its file the disk). */
  removed: boolean;
  /** The host's name for the old version in the Trash; absent for an entry only in the list. */
  token?: string;
  /** For a rewritten file on disk: the file written, which Undo alone replaces. */
  written?: FileIdentity;
  /** Its disk has no Trash and the user chose to delete it anyway: it cannot come back. */
  permanent?: boolean;
}

/** A finished Delete, which can be taken back until the next run. */
export interface DeleteUndo {
  items: UndoItem[];
}

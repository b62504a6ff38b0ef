/** One PDF file of a folder listing, as the host reports it. */
export interface PdfFilePayload {
  name: string;
  path: string;
  size: number;
}

/** The folder picker's result: the chosen folder and its PDF files. */
export interface PdfFolderPayload {
  path: string;
  files: PdfFilePayload[];
}

/**
 * Which file a path named when it was read: device, inode, size and modification time, as
 * decimal strings (they do not all fit a JavaScript number). Passed back as it came; the host
 * compares it, so the page never looks inside.
 */
export type FileIdentity = Record<string, number | string>;

/** Part of a file as the host read it, with the size and identity of the file it came from. */
export interface PdfFileChunk {
  bytes: Uint8Array;
  size: number;
  identity: FileIdentity;
}

/** Where a saved file went, as text to show. */
export interface SavedPdfTarget {
  name: string;
  folder: string;
}

/**
 * The file-system side of the page. Every method rejects with the host's error as a plain
 * string (never an Error object), so callers show their own fixed message for it; refusals
 * worded for the user (the file changed on disk, is too large, is not a regular file) reject as
 * Errors with that text. Rewrites and deletes given the identity read earlier are refused, with
 * nothing changed, when the path no longer names that file.
 */
export interface PdfHost {
  readPdfFolder(path: string): Promise<PdfFilePayload[]>;
  /** null when the user cancels the picker. */
  selectPdfFolder(): Promise<PdfFolderPayload | null>;
  deletePdfFile(path: string, expected?: FileIdentity): Promise<null>;

  /** Whether the file's disk has a Trash it can go to. */
  canTrashPdfFile(path: string): Promise<boolean>;
  /** Moves the whole file to the Trash; resolves with a token that can put it back. */
  trashPdfFile(path: string, expected?: FileIdentity): Promise<string>;
  /** Puts a copy of the file in the Trash, before it is rewritten; resolves with a token. */
  trashPdfCopy(path: string, expected?: FileIdentity): Promise<string>;
  /**
   * Takes a trashed file back to where it was. `written` is the file written there after the
   * copy went to the Trash, which alone it replaces; without it the place must be free. Refused,
   * with nothing changed, for a file changed since. Resolves with the identity of the file put
   * back.
   */
  restoreTrashedPdf(token: string, written?: FileIdentity): Promise<FileIdentity>;

  /**
   * Up to `length` bytes of the file from `offset` (fewer at its end). With `expected`, refuses
   * a file that is no longer the one read before.
   */
  readPdfChunk(
    path: string,
    offset: number,
    length: number,
    expected?: FileIdentity,
  ): Promise<PdfFileChunk>;

  /**
   * A write session for a new file: the host's save dialog picks it (proposing
   * "concatenated.pdf"). Resolves with the session, or null when the user cancels.
   */
  beginPdfSave(): Promise<string | null>;
  /** A write session that replaces `path`, refused when it is no longer the file `expected`. */
  beginPdfOverwrite(path: string, expected?: FileIdentity): Promise<string>;
  appendPdfWrite(session: string, bytes: Uint8Array): Promise<null>;
  /** Puts the written file in place; resolves with the new file's identity. */
  commitPdfWrite(session: string): Promise<FileIdentity>;
  /** Drops the session; nothing it wrote stays on disk. */
  abortPdfWrite(session: string): Promise<null>;

  /** The file a save session wrote, named for the user. */
  savedPdfTarget(session: string): Promise<SavedPdfTarget>;
  /** Shows the saved file in its folder in the file manager. */
  showSavedPdf(session: string): Promise<null>;
  /** Opens the saved file in the desktop's default application. */
  openSavedPdf(session: string): Promise<null>;

  /** A URL from which the web view shows the file, while it is still the file `expected`. */
  previewPdfFile(path: string, expected: FileIdentity): Promise<string>;
  releasePdfPreview(url: string): Promise<null>;

  /** Writes the PDF engine's own text of a failure on `file` to the host's log. */
  logEngineFailure(file: string, text: string): Promise<null>;
}

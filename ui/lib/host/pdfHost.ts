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

  /** A URL from which the web view shows the file, while it is still the file `expected`. */
  previewPdfFile(path: string, expected: FileIdentity): Promise<string>;
  releasePdfPreview(url: string): Promise<null>;
}

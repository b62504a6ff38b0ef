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
 * Which file a path named when its bytes were read. The members are decimal strings: device and
 * inode numbers and a time in nanoseconds do not fit a JavaScript number.
 */
export interface FileIdentity {
  dev: string;
  ino: string;
  size: string;
  mtimeNs: string;
}

/** A file's bytes with the identity of the very file they came from. */
export interface PdfFileRead {
  bytes: Uint8Array;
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
  readPdfFile(path: string): Promise<PdfFileRead>;
  readPdfFolder(path: string): Promise<PdfFilePayload[]>;
  /** null when the user cancels the picker. */
  selectPdfFolder(): Promise<PdfFolderPayload | null>;
  /** false when the user cancels the save dialog. */
  savePdfFile(bytes: Uint8Array): Promise<boolean>;
  deletePdfFile(path: string, expected?: FileIdentity): Promise<null>;
  /** The answer is the identity of the file as written. */
  overwritePdfFile(path: string, bytes: Uint8Array, expected?: FileIdentity): Promise<FileIdentity>;
}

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
 * The file-system side of the page. Every method rejects with the host's error as a plain
 * string (never an Error object), so callers show their own fixed message for it.
 */
export interface PdfHost {
  readPdfFile(path: string): Promise<Uint8Array>;
  readPdfFolder(path: string): Promise<PdfFilePayload[]>;
  /** null when the user cancels the picker. */
  selectPdfFolder(): Promise<PdfFolderPayload | null>;
  /** false when the user cancels the save dialog. */
  savePdfFile(bytes: Uint8Array): Promise<boolean>;
  deletePdfFile(path: string): Promise<null>;
  overwritePdfFile(path: string, bytes: Uint8Array): Promise<null>;
}

// Files handed to the app from outside: its command line, "Open With" in a file manager, or a
// later launch that passed its files to the running window. They join the list as entries that
// live on disk, exactly like a folder's files, with the messages that dropped files get.

import type { PdfFilePayload } from "../host/pdfHost";
import { addFolderFiles, type StateUpdate } from "../state/workingSet";

/** The host's answer: the PDFs among the files, and how many were not PDFs or not readable. */
export interface OpenedFiles {
  files: PdfFilePayload[];
  notPdf: number;
  unreadable: number;
}

/** Where the page takes the files from (the host, or a test's stand-in). */
export type TakeOpenedFiles = () => Promise<OpenedFiles>;

/** The host dispatches this on the window when files arrive; the page then takes them. */
export const OPENED_FILES_EVENT = "palvix-opened-files";

export function addOpenedFiles(opened: OpenedFiles): StateUpdate {
  const seen = new Set<string>();
  const add = addFolderFiles(
    opened.files.filter((file) => !seen.has(file.path) && seen.add(file.path)),
  );
  const errorMessage =
    opened.unreadable > 0
      ? `${opened.unreadable} file(s) could not be parsed and were skipped.`
      : opened.notPdf > 0
        ? "Only PDF files can be added."
        : "";
  return (state) => ({ ...add(state), errorMessage });
}

/**
 * Takes what the host holds and adds it. When nothing arrived (the usual start) or the take
 * failed, nothing changes, an older message included.
 */
export async function takeOpenedFiles(
  update: (change: StateUpdate) => void,
  take: TakeOpenedFiles,
): Promise<void> {
  let opened: OpenedFiles;
  try {
    opened = await take();
  } catch {
    return;
  }
  if (opened.files.length + opened.notPdf + opened.unreadable > 0) {
    update(addOpenedFiles(opened));
  }
}

import type {
  FileIdentity,
  PdfFileChunk,
  PdfFilePayload,
  PdfFolderPayload,
  PdfHost,
  SavedPdfTarget,
} from "../pdfHost";
import { invoke, type InvokeArgs } from "./core";

// Byte answers arrive as binary bodies (ArrayBuffer); plain number arrays are accepted too.
function toBytes(value: ArrayBuffer | Uint8Array | number[]): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return Uint8Array.from(value);
}

// Host refusals written for the user: they name the file and say what to do. Every other host
// failure is a system text, for which the page shows its own message.
const userRefusals = [
  / changed on disk since it was loaded\. Refresh the list and try again\.$/,
  / changed on disk while it was read\. Try again\.$/,
  / is too large to open \(.+\)\.$/,
  / is not a regular file\.$/,
  /^Cannot list .+: the folder's path is not valid UTF-8 text\.$/,
  /^There is not enough memory to /,
  / cannot be moved to the Trash: its disk has none\. Nothing was deleted\.$/,
  / could not be moved to the Trash \(.*\)\. Nothing was deleted\.$/,
  / changed on disk since it was deleted, so it was not put back\. The old version is in the Trash\.$/,
  / is no longer in the Trash, so it was not put back\.$/,
  /^The deleted file can no longer be put back\.$/,
  / could not be opened \(.*\)\.$/,
  /^The saved file is no longer known\.$/,
];

export function asUserRefusal(failure: unknown): unknown {
  if (typeof failure === "string" && userRefusals.some((refusal) => refusal.test(failure))) {
    return new Error(failure);
  }
  return failure;
}

async function call<T>(cmd: string, args?: InvokeArgs): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (failure) {
    throw asUserRefusal(failure);
  }
}

/**
 * A chunk answer: the file's bytes, then JSON ({"size", "identity"}), then that JSON's length
 * as 4 bytes little-endian. The bytes stay a view of the answer: no copy.
 */
function toChunk(answer: Uint8Array): PdfFileChunk {
  const view = new DataView(answer.buffer, answer.byteOffset, answer.byteLength);
  const headerLength = view.getUint32(answer.byteLength - 4, true);
  const headerStart = answer.byteLength - 4 - headerLength;
  const header = JSON.parse(
    new TextDecoder().decode(answer.subarray(headerStart, answer.byteLength - 4)),
  ) as { size: number; identity: FileIdentity };
  return { ...header, bytes: answer.subarray(0, headerStart) };
}

export const bridgePdfHost: PdfHost = {
  readPdfFolder(path: string) {
    return call<PdfFilePayload[]>("read_pdf_folder", { path });
  },
  selectPdfFolder() {
    return call<PdfFolderPayload | null>("select_pdf_folder");
  },
  deletePdfFile(path: string, expected?: FileIdentity) {
    return call<null>("delete_pdf_file", { path, expected });
  },
  canTrashPdfFile(path) {
    return call<boolean>("can_trash_pdf_file", { path });
  },
  trashPdfFile(path, expected) {
    return call<string>("trash_pdf_file", { path, ...(expected && { expected }) });
  },
  trashPdfCopy(path, expected) {
    return call<string>("trash_pdf_copy", { path, ...(expected && { expected }) });
  },
  restoreTrashedPdf(token, written) {
    return call<FileIdentity>("restore_trashed_pdf", {
      token,
      ...(written && { expected: written }),
    });
  },
  async readPdfChunk(path, offset, length, expected) {
    const args = { path, offset, length, ...(expected && { expected }) };
    return toChunk(toBytes(await call<ArrayBuffer>("read_pdf_chunk", args)));
  },
  beginPdfSave() {
    return call<string | null>("begin_pdf_save");
  },
  beginPdfOverwrite(path, expected) {
    return call<string>("begin_pdf_overwrite", { path, ...(expected && { expected }) });
  },
  appendPdfWrite(session, bytes) {
    return call<null>("append_pdf_write", { session, bytes });
  },
  commitPdfWrite(session) {
    return call<FileIdentity>("commit_pdf_write", { session });
  },
  abortPdfWrite(session) {
    return call<null>("abort_pdf_write", { session });
  },
  savedPdfTarget(session) {
    return call<SavedPdfTarget>("saved_pdf_target", { session });
  },
  showSavedPdf(session) {
    return call<null>("show_saved_pdf", { session });
  },
  openSavedPdf(session) {
    return call<null>("open_saved_pdf", { session });
  },
  previewPdfFile(path, expected) {
    return call<string>("preview_pdf_file", { path, expected });
  },
  releasePdfPreview(url) {
    return call<null>("release_pdf_preview", { url });
  },
  logEngineFailure(file, text) {
    return call<null>("log_engine_failure", { file, text });
  },
};

import type {
  FileIdentity,
  PdfFileChunk,
  PdfFilePayload,
  PdfFolderPayload,
  PdfHost,
} from "../pdfHost";
import { invoke } from "./core";

// Byte answers arrive as binary bodies (ArrayBuffer); plain number arrays are accepted too.
function toBytes(value: ArrayBuffer | Uint8Array | number[]): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return Uint8Array.from(value);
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
    return invoke<PdfFilePayload[]>("read_pdf_folder", { path });
  },
  selectPdfFolder() {
    return invoke<PdfFolderPayload | null>("select_pdf_folder");
  },
  deletePdfFile(path: string) {
    return invoke<null>("delete_pdf_file", { path });
  },
  async readPdfChunk(path, offset, length, expected) {
    const args = { path, offset, length, ...(expected && { expected }) };
    return toChunk(toBytes(await invoke<ArrayBuffer>("read_pdf_chunk", args)));
  },
  beginPdfSave() {
    return invoke<string | null>("begin_pdf_save");
  },
  beginPdfOverwrite(path, expected) {
    return invoke<string>("begin_pdf_overwrite", { path, ...(expected && { expected }) });
  },
  appendPdfWrite(session, bytes) {
    return invoke<null>("append_pdf_write", { session, bytes });
  },
  commitPdfWrite(session) {
    return invoke<FileIdentity>("commit_pdf_write", { session });
  },
  abortPdfWrite(session) {
    return invoke<null>("abort_pdf_write", { session });
  },
  previewPdfFile(path, expected) {
    return invoke<string>("preview_pdf_file", { path, expected });
  },
  releasePdfPreview(url) {
    return invoke<null>("release_pdf_preview", { url });
  },
};

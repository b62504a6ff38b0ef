import type { PdfFilePayload, PdfFolderPayload, PdfHost } from "../pdfHost";
import { invoke } from "./core";

// Byte answers arrive as binary bodies (ArrayBuffer); plain number arrays are accepted too.
function toBytes(value: ArrayBuffer | Uint8Array | number[]): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return Uint8Array.from(value);
}

export const bridgePdfHost: PdfHost = {
  async readPdfFile(path: string) {
    return toBytes(await invoke<ArrayBuffer | number[]>("read_pdf_file", { path }));
  },
  readPdfFolder(path: string) {
    return invoke<PdfFilePayload[]>("read_pdf_folder", { path });
  },
  selectPdfFolder() {
    return invoke<PdfFolderPayload | null>("select_pdf_folder");
  },
  savePdfFile(bytes: Uint8Array) {
    return invoke<boolean>("save_pdf_file", { bytes });
  },
  deletePdfFile(path: string) {
    return invoke<null>("delete_pdf_file", { path });
  },
  overwritePdfFile(path: string, bytes: Uint8Array) {
    return invoke<null>("overwrite_pdf_file", { path, bytes });
  },
};

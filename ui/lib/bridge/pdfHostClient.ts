import type { FileIdentity, PdfFilePayload, PdfFolderPayload, PdfHost } from "../pdfHost";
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

export const bridgePdfHost: PdfHost = {
  async readPdfFile(path: string) {
    // The identity first, and the read refuses a file that is no longer that one, so the two
    // always describe the same file.
    const identity = await call<FileIdentity>("pdf_file_identity", { path });
    const bytes = toBytes(
      await call<ArrayBuffer | number[]>("read_pdf_file", { path, expected: identity }),
    );
    return { bytes, identity };
  },
  readPdfFolder(path: string) {
    return call<PdfFilePayload[]>("read_pdf_folder", { path });
  },
  selectPdfFolder() {
    return call<PdfFolderPayload | null>("select_pdf_folder");
  },
  savePdfFile(bytes: Uint8Array) {
    return call<boolean>("save_pdf_file", { bytes });
  },
  deletePdfFile(path: string, expected?: FileIdentity) {
    return call<null>("delete_pdf_file", { path, expected });
  },
  overwritePdfFile(path: string, bytes: Uint8Array, expected?: FileIdentity) {
    return call<FileIdentity>("overwrite_pdf_file", { path, bytes, expected });
  },
};

// The File an in-list Delete makes of the bytes it wrote, for an entry that has no file on disk.

export function pdfFile(chunks: Uint8Array[], name: string): File {
  return new File(chunks as Uint8Array<ArrayBuffer>[], name, { type: "application/pdf" });
}

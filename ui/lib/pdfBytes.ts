// Bytes to and from the File objects that hold each entry's PDF. Kept apart from the PDF engine
// so that the page does not load pdf-lib until it parses on the page itself.

export async function fileBytes(file: Blob): Promise<Uint8Array> {
  return new Uint8Array(await file.arrayBuffer());
}

export function pdfFile(bytes: Uint8Array, name: string): File {
  return new File([bytes as Uint8Array<ArrayBuffer>], name, { type: "application/pdf" });
}

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PDFDocument, PDFHexString, PDFName, PDFRawStream, PDFRef } from "@cantoo/pdf-lib";
import { describe, expect, it } from "vitest";
import { makePdf, pageTags } from "../../testing/fixtures";
import { PdfStreamWriter } from "./streamWriter";

async function write(
  sources: [Uint8Array, number[]][],
  options: { chunkSize?: number; tableOffsetLimit?: number } = {},
): Promise<Uint8Array> {
  const writer = await PdfStreamWriter.create(options);
  const chunks: Uint8Array[] = [];
  const drain = () => {
    // As the worker does: a few chunks made ahead, then taken one by one.
    writer.prepareChunks(3);
    for (let chunk = writer.nextChunk(); chunk; chunk = writer.nextChunk()) chunks.push(chunk);
  };
  for (const [bytes, indices] of sources) {
    writer.addPages(await PDFDocument.load(bytes), indices);
    drain();
  }
  writer.finish();
  drain();
  expect(writer.done).toBe(true);
  const output = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    output.set(chunk, at);
    at += chunk.length;
  }
  return output;
}

const latin1 = (bytes: Uint8Array) => Buffer.from(bytes).toString("latin1");

/** What qpdf says about a file; throws when it finds a fault. */
function qpdfCheck(bytes: Uint8Array): string {
  const dir = mkdtempSync(join(tmpdir(), "palvix-writer-"));
  try {
    writeFileSync(join(dir, "out.pdf"), bytes);
    return execFileSync("qpdf", ["--check", join(dir, "out.pdf")], { encoding: "utf8" });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A PDF whose pages share one image stream, with an annotation pointing back at its page. */
async function pdfWithSharedStream(): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  const { context } = document;
  const image = context.register(
    context.stream(new Uint8Array(3000).fill(7), {
      Type: "XObject",
      Subtype: "Image",
      Width: 1000,
      Height: 1,
      BitsPerComponent: 8,
      ColorSpace: "DeviceRGB",
    }),
  );
  for (let n = 1; n <= 3; n++) {
    const page = document.addPage([500 + n, 400]);
    page.node.setXObject(PDFName.of("Im"), image);
    const annotation = context.register(
      context.obj({ Type: "Annot", Subtype: "Text", Rect: [0, 0, 10, 10], P: page.ref }),
    );
    page.node.set(PDFName.of("Annots"), context.obj([annotation]));
  }
  return document.save({ useObjectStreams: true });
}

describe("PdfStreamWriter", () => {
  it("writes the chosen pages in order, with a table whose offsets name every object", async () => {
    const output = await write([
      [await makePdf(3, 1), [2, 0]],
      [await makePdf(2, 2), [0, 1]],
    ]);
    expect(await pageTags(output)).toEqual([103, 101, 201, 202]);
    expect(qpdfCheck(output)).toMatch(/No syntax or stream encoding errors found/);

    const text = latin1(output);
    const startxref = Number(/startxref\n(\d+)\n%%EOF$/.exec(text)![1]);
    const table = /^xref\n0 (\d+)\n([\s\S]*?)trailer\n/.exec(text.slice(startxref))!;
    const size = Number(table[1]);
    const rows = table[2].match(/.{20}/gs)!;
    expect(rows).toHaveLength(size);
    expect(rows[0]).toBe("0000000000 65535 f \n");
    // Objects are numbered 1 to size - 1 without gaps, each where its row says.
    for (let number = 1; number < size; number++) {
      expect(rows[number]).toMatch(/^\d{10} 00000 n \n$/);
      const offset = Number(rows[number].slice(0, 10));
      expect(text.startsWith(`${number} 0 obj\n`, offset)).toBe(true);
    }
    expect(text).toMatch(new RegExp(`trailer\\n<<\\n/Size ${size}\\n/Root \\d+ 0 R\\n/Info`));
  });

  it("gives the same bytes whatever the chunk size", async () => {
    const sources: [Uint8Array, number[]][] = [
      [await pdfWithSharedStream(), [1, 2]],
      [await makePdf(4, 3), [3]],
    ];
    const whole = await write(sources);
    // Chunks smaller than one object: every object and stream is split across chunks.
    const pieces = await write(sources, { chunkSize: 7 });
    expect(latin1(pieces)).toBe(latin1(whole));
  });

  it("copies a stream that pages share once, and an annotation's page is the page in the tree", async () => {
    const output = await write([[await pdfWithSharedStream(), [2, 0]]]);
    expect(qpdfCheck(output)).toMatch(/No syntax or stream encoding errors found/);
    const document = await PDFDocument.load(output);
    const pages = document.getPages();
    expect(pages.map((page) => page.getWidth())).toEqual([503, 501]);
    const images = document.context
      .enumerateIndirectObjects()
      .filter(([, object]) => object instanceof PDFRawStream && object.contents.length === 3000);
    expect(images).toHaveLength(1);
    for (const page of pages) {
      const annotation = document.context.lookup(page.node.Annots()!.get(0)) as never as {
        get(name: PDFName): unknown;
      };
      expect(annotation.get(PDFName.of("P"))).toBe(page.ref);
    }
  });

  it("ends with a cross-reference stream when offsets outgrow the table", async () => {
    const output = await write([[await makePdf(3, 5), [0, 1, 2]]], { tableOffsetLimit: 100 });
    expect(latin1(output)).not.toMatch(/\nxref\n/);
    expect(latin1(output)).toMatch(/\/Type \/XRef/);
    expect(qpdfCheck(output)).toMatch(/No syntax or stream encoding errors found/);
    expect(await pageTags(output)).toEqual([501, 502, 503]);
  });

  it("rewrites a document whole, keeping object generations and its identifier", async () => {
    const document = await PDFDocument.load(await makePdf(2, 6));
    const { context } = document;
    // An object of generation 3, as files edited in place have, reached from page 2.
    const old = PDFRef.of(context.largestObjectNumber + 1, 3);
    context.assign(old, context.obj({ Kind: "Old" }));
    document.getPage(1).node.set(PDFName.of("PieceInfo"), old);
    const id = PDFHexString.of("00112233445566778899aabbccddeeff");
    context.trailerInfo.ID = context.obj([id, id]);

    for (const tableOffsetLimit of [undefined, 100]) {
      const writer = PdfStreamWriter.rewriting(document, { chunkSize: 256, tableOffsetLimit });
      writer.finish();
      const chunks: Uint8Array[] = [];
      for (let chunk = writer.nextChunk(); chunk; chunk = writer.nextChunk()) chunks.push(chunk);
      const output = Buffer.concat(chunks);
      expect(qpdfCheck(output)).toMatch(/No syntax or stream encoding errors found/);
      expect(latin1(output)).toMatch(/\/ID \[ ?<00112233445566778899AABBCCDDEEFF>/i);
      const read = await PDFDocument.load(output);
      expect(read.getPages().map((page) => page.getWidth())).toEqual([601, 602]);
      const piece = read.getPage(1).node.get(PDFName.of("PieceInfo")) as PDFRef;
      expect(piece.generationNumber).toBe(3);
      expect(read.context.lookup(piece)?.toString()).toMatch(/\/Kind \/Old/);
    }
  });
});

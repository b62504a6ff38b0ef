import { PDFDocument, PDFRef } from "@cantoo/pdf-lib";
import { describe, expect, it } from "vitest";
import {
  bulkyPdf,
  classicPdf,
  countPages,
  FakeHost,
  makeEncryptedPdf,
  makePdf,
} from "../../testing/fixtures";
import { EngineClient } from "../engineClient";
import { countPagesCheaply } from "./pageCount";

const latin1 = new TextDecoder("latin1");

function joined(...parts: (Uint8Array | string)[]): Uint8Array {
  const bytes = parts.map((part) =>
    typeof part === "string" ? Uint8Array.from(part, (c) => c.charCodeAt(0)) : part,
  );
  const out = new Uint8Array(bytes.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of bytes) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** Where the file's last cross-reference section is, and the refs of its page tree. */
async function treeOf(bytes: Uint8Array) {
  const document = await PDFDocument.load(bytes);
  const text = latin1.decode(bytes);
  const startxref = Number(/startxref\s+(\d+)/.exec(text.slice(text.lastIndexOf("startxref")))![1]);
  const root = document.context.trailerInfo.Root as PDFRef;
  const tree = document.catalog.Pages();
  const treeRef = document.context.getObjectRef(tree)!;
  const leaves = document.getPages().map((page) => page.ref);
  return { startxref, root, treeRef, leaves, size: document.context.largestObjectNumber + 1 };
}

/** An incremental update of `bytes` whose page tree root names `kids` (by index of the leaves). */
async function updatedTree(bytes: Uint8Array, kids: (tree: PDFRef, leaves: PDFRef[]) => PDFRef[]) {
  const { startxref, root, treeRef, leaves, size } = await treeOf(bytes);
  const named = kids(treeRef, leaves);
  const body = `\n${treeRef.objectNumber} 0 obj\n<< /Type /Pages /Kids [${named.join(" ")}] /Count ${named.length} >>\nendobj\n`;
  const object = bytes.length + 1;
  const xref = bytes.length + body.length;
  const table =
    `xref\n0 1\n0000000000 65535 f \n${treeRef.objectNumber} 1\n` +
    `${String(object).padStart(10, "0")} 00000 n \n` +
    `trailer\n<< /Size ${size} /Root ${root} /Prev ${startxref} >>\nstartxref\n${xref}\n%%EOF\n`;
  return joined(bytes, body, table);
}

/** `bytes` with the table's entry for the page tree root pointing elsewhere. */
async function damagedTable(bytes: Uint8Array): Promise<Uint8Array> {
  const { startxref, treeRef } = await treeOf(bytes);
  const text = latin1.decode(bytes);
  const first = text.indexOf("\n", text.indexOf("\n", startxref) + 1) + 1;
  const at = first + treeRef.objectNumber * 20;
  return joined(bytes.subarray(0, at), "0000000009", bytes.subarray(at + 10));
}

const readerOf = (bytes: Uint8Array) => async (offset: number, length: number) =>
  bytes.subarray(offset, offset + length);

describe("page counts from the page tree", () => {
  const cases: [string, () => Promise<Uint8Array>, boolean][] = [
    ["a classic table", async () => classicPdf(await makePdf(7)), true],
    ["object and cross-reference streams", () => makePdf(3), false],
    [
      "an incremental update",
      async () => updatedTree(await classicPdf(await makePdf(4)), (_, [a, , c]) => [c, a]),
      true,
    ],
    [
      "a page the tree names twice",
      async () => updatedTree(await classicPdf(await makePdf(3)), (_, [a, b, c]) => [a, b, c, a]),
      true,
    ],
    [
      "a kid of another generation",
      async () =>
        updatedTree(await classicPdf(await makePdf(3)), (_, [a, b]) => [
          a,
          PDFRef.of(b.objectNumber, 1),
        ]),
      false,
    ],
    ["encryption", makeEncryptedPdf, false],
    ["a damaged table", async () => damagedTable(await classicPdf(await makePdf(5))), false],
    [
      "an object after the end",
      async () => {
        const bytes = await classicPdf(await makePdf(2));
        const { treeRef } = await treeOf(bytes);
        const stray = `${treeRef.objectNumber} 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n`;
        return joined(bytes, stray);
      },
      false,
    ],
    ["a file cut short", async () => (await classicPdf(await makePdf(2))).subarray(0, 900), false],
  ];

  it.each(cases)("with %s gives the whole parse's count or none", async (_, make, cheap) => {
    const bytes = await make();
    const counted = await countPagesCheaply(bytes.length, readerOf(bytes));
    if (!cheap) {
      expect(counted).toBeUndefined();
      return;
    }
    expect(counted).toBe(await countPages(bytes));
  });

  it("leaves a tree inside itself to the whole parse", async () => {
    const bytes = await updatedTree(await classicPdf(await makePdf(2)), (tree, [a]) => [a, tree]);
    expect(await countPagesCheaply(bytes.length, readerOf(bytes))).toBeUndefined();
  });

  it("reads a few small ranges of a large file, and the whole file when it cannot tell", async () => {
    const host = new FakeHost();
    const large = await classicPdf(await bulkyPdf(60, 1, 8));
    const streams = await bulkyPdf(60, 1, 8);
    host.files.set("/d/large.pdf", large);
    host.files.set("/d/streams.pdf", streams);
    const read: number[] = [];
    const readPdfChunk = host.readPdfChunk.bind(host);
    host.readPdfChunk = (path, offset, length, expected) => {
      read.push(length);
      return readPdfChunk(path, offset, length, expected);
    };
    const engine = await EngineClient.start(host);
    try {
      const source = { name: "large.pdf", path: "/d/large.pdf", size: large.length };
      expect(await engine.count(source)).toEqual({
        pageCount: 60,
        size: large.length,
        identity: host.identityOf("/d/large.pdf"),
      });
      expect(read.length).toBeLessThanOrEqual(6);
      expect(read.reduce((sum, length) => sum + length, 0)).toBeLessThan(large.length / 50);

      read.length = 0;
      const opened = await engine.count({ name: "streams.pdf", path: "/d/streams.pdf", size: 1 });
      expect(opened.pageCount).toBe(60);
      expect(read.reduce((sum, length) => sum + length, 0)).toBeGreaterThan(streams.length);
    } finally {
      engine.release();
    }
  });
});

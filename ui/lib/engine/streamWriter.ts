// A PDF written as it is made: the chosen pages of one source document at a time are copied
// into the output and serialized into fixed-size chunks that the caller hands on and drops,
// so memory grows with the largest source, not with the output. The page tree, catalog,
// document information, cross-reference table and trailer come last. Objects are pdf-lib's
// own; only the order of writing is ours.

import {
  PDFArray,
  PDFDict,
  PDFDocument,
  PDFHexString,
  PDFName,
  PDFNull,
  PDFNumber,
  PDFObject,
  PDFPageLeaf,
  PDFRawStream,
  PDFRef,
  PDFStream,
  PDFString,
  PDFTrailer,
  PDFTrailerDict,
  type PDFContext,
} from "@cantoo/pdf-lib";

export const DEFAULT_CHUNK_SIZE = 1024 * 1024;

// A classic cross-reference entry holds a 10-digit offset; beyond it the table becomes a
// cross-reference stream with wider fields.
const LARGEST_TABLE_OFFSET = 9_999_999_999;

const encoder = new TextEncoder();
const ascii = (text: string) => encoder.encode(text);

const STREAM_START = ascii("\nstream\n");
const STREAM_END_OBJECT_END = ascii("\nendstream\nendobj\n\n");
const OBJECT_END = ascii("\nendobj\n\n");
// pdf-lib's own header: version 1.7 and a comment of four bytes above 127 (binary content).
const HEADER = new Uint8Array([...ascii("%PDF-1.7\n%"), 129, 129, 129, 129, 10, 10]);

interface Serializable {
  sizeInBytes(): number;
  copyBytesInto(buffer: Uint8Array, offset: number): number;
}

/** The pages of one source as they went into the output. */
export interface CopiedPages {
  source: PDFDocument;
  /** The source's page indices, in output order. */
  indices: number[];
  /** The output page made of each of `indices`, at the same position. */
  pageRefs: PDFRef[];
  /** Copies more of the source (an object or a reference) into the output; valid until the next source. */
  copy<T extends PDFObject>(object: T): T;
}

function hexOf(bytes: Uint8Array): string {
  let text = "";
  for (const byte of bytes) text += byte.toString(16).padStart(2, "0");
  return text;
}

// A dictionary's entries without the array that PDFDict.entries() makes of them each time: its
// map, where this version of pdf-lib keeps them.
function entriesOf(dict: PDFDict): Iterable<[PDFName, PDFObject]> {
  const map = (dict as unknown as { dict?: unknown }).dict;
  return map instanceof Map ? (map as Map<PDFName, PDFObject>) : dict.entries();
}

/**
 * Copies objects of one source into the output by reference number. Nothing is cloned that
 * the output does not change: stream contents are shared with the source, whose bytes the
 * caller keeps until this source has been written.
 */
const ANNOTS = PDFName.of("Annots");
const PAGE = PDFName.of("P");

class SourceCopier {
  private readonly refs = new Map<PDFRef, PDFRef>();
  private readonly waiting: [PDFRef, PDFRef][] = [];
  private readonly treePages = new Set<PDFRef>();

  constructor(
    private readonly source: PDFContext,
    private readonly output: PDFContext,
    private readonly pagesRoot: PDFRef,
    private readonly emit: (ref: PDFRef, object: PDFObject) => void,
    /** Source objects kept in the output's context, written with the catalog, not now. */
    private readonly held: ReadonlySet<PDFRef> = new Set(),
  ) {}

  private put(ref: PDFRef, copied: PDFRef, object: PDFObject): void {
    if (this.held.has(ref)) this.output.assign(copied, object);
    else this.emit(copied, object);
  }

  /** The output reference of a source object, numbered on first sight. */
  refFor(ref: PDFRef): PDFRef {
    let copied = this.refs.get(ref);
    if (!copied) {
      copied = this.output.nextRef();
      this.refs.set(ref, copied);
      this.waiting.push([ref, copied]);
    }
    return copied;
  }

  /** The output page of a source page: it joins the output's page tree. */
  pageFor(ref: PDFRef): PDFRef {
    const copied = this.refFor(ref);
    this.treePages.add(copied);
    return copied;
  }

  /**
   * Another output page made of a source page already taken: a page object may appear in the
   * page tree once only, and each copy gets annotations of its own, whose /P names that copy.
   */
  duplicatePage(ref: PDFRef): PDFRef {
    const leaf = this.source.lookup(ref) as PDFPageLeaf;
    const copiedRef = this.output.nextRef();
    this.treePages.add(copiedRef);
    const copied = this.page(leaf, copiedRef);
    const annots = this.source.lookup(leaf.get(ANNOTS));
    if (annots instanceof PDFArray) {
      const own = PDFArray.withContext(this.output);
      for (let i = 0, n = annots.size(); i < n; i++) {
        const annot = this.source.lookup(annots.get(i));
        if (!(annot instanceof PDFDict)) {
          own.push(this.value(annots.get(i)));
          continue;
        }
        const annotCopy = this.dict(annot);
        if (annotCopy.has(PAGE)) annotCopy.set(PAGE, copiedRef);
        const annotRef = this.output.nextRef();
        this.emit(annotRef, annotCopy);
        own.push(annotRef);
      }
      copied.set(ANNOTS, own);
    }
    this.emit(copiedRef, copied);
    return copiedRef;
  }

  copy<T extends PDFObject>(object: T): T {
    const copied = this.value(object) as T;
    this.drain();
    return copied;
  }

  /** Copies every object reached so far; iterative, so long chains cannot exhaust the stack. */
  drain(): void {
    for (let next = this.waiting.pop(); next; next = this.waiting.pop()) {
      const [ref, copied] = next;
      const object = this.source.lookup(ref);
      // A reference to a missing object reads as null, here as in the source.
      if (object === undefined) this.put(ref, copied, PDFNull);
      else if (object instanceof PDFPageLeaf) this.put(ref, copied, this.page(object, copied));
      else this.put(ref, copied, this.value(object));
    }
  }

  private value(object: PDFObject): PDFObject {
    if (object instanceof PDFRef) return this.refFor(object);
    if (object instanceof PDFDict) return this.dict(object);
    if (object instanceof PDFArray) {
      const array = PDFArray.withContext(this.output);
      for (let i = 0, n = object.size(); i < n; i++) array.push(this.value(object.get(i)));
      return array;
    }
    if (object instanceof PDFRawStream) {
      return PDFRawStream.of(this.dict(object.dict), object.contents);
    }
    if (object instanceof PDFStream) return object.clone(this.output);
    // Names, numbers, strings, booleans and null are never changed in place.
    return object;
  }

  private dict(dict: PDFDict, skip?: PDFName): PDFDict {
    const copied = PDFDict.withContext(this.output);
    for (const [key, value] of entriesOf(dict)) {
      if (key !== skip) copied.set(key, this.value(value));
    }
    return copied;
  }

  // A page takes along what it inherits from the source's page tree. Only the chosen pages hang
  // in the output's tree; a page reached otherwise (an annotation's page, a link's target) is
  // copied without a parent, as pdf-lib's own copier does.
  private page(page: PDFPageLeaf, copiedRef: PDFRef): PDFDict {
    const copied = this.dict(page, PDFName.Parent);
    for (const name of PDFPageLeaf.InheritableEntries) {
      const key = PDFName.of(name);
      const inherited = page.getInheritableAttribute(key);
      if (!copied.has(key) && inherited) copied.set(key, this.value(inherited));
    }
    if (this.treePages.has(copiedRef)) copied.set(PDFName.Parent, this.pagesRoot);
    return copied;
  }
}

/**
 * The output document and the bytes made of it so far. Call `addPages` once per source, then
 * `finish`; take the bytes with `nextChunk` in between, and before the next source's bytes
 * replace this one's (its stream contents are read when they are written).
 */
export class PdfStreamWriter {
  private readonly pagesRoot: PDFRef;
  private readonly pageRefs: PDFRef[] = [];
  /** Byte offset of each object by number; 0 where none was written yet. */
  private offsets: number[] = [];
  /** Generation of each object written with one other than 0 (a rewritten document's). */
  private readonly generations = new Map<number, number>();
  private queue: [PDFRef, PDFObject][] = [];
  private queued = 0;
  /** Bytes accepted so far, chunked or waiting. */
  private length = 0;
  private chunk: Uint8Array;
  private filled = 0;
  private readonly ready: Uint8Array[] = [];
  /** Chunk buffers handed back after use, filled again instead of new ones. */
  private readonly spare: ArrayBuffer[] = [];
  /** Views still to copy into chunks, in order, and how far the first one is done. */
  private pieces: Uint8Array[] = [];
  private pieceIndex = 0;
  private pieceOffset = 0;
  private state: "open" | "finishing" | "tail written" | "done" = "open";

  private constructor(
    /** The output's catalog, page tree and document information live in its context. */
    readonly document: PDFDocument,
    private readonly chunkSize: number,
    private readonly tableOffsetLimit: number,
    /** The document is written as it stands, page tree and all, instead of pages added to it. */
    private readonly whole = false,
  ) {
    this.pagesRoot = document.catalog.get(PDFName.of("Pages")) as PDFRef;
    this.chunk = new Uint8Array(chunkSize);
    if (whole) {
      this.appendObject(document.context.header);
      this.append(ascii("\n\n"));
    } else {
      this.append(HEADER);
    }
  }

  /** A new output document, with the document information pdf-lib writes into one. */
  static async create({
    chunkSize = DEFAULT_CHUNK_SIZE,
    tableOffsetLimit = LARGEST_TABLE_OFFSET,
  } = {}): Promise<PdfStreamWriter> {
    return new PdfStreamWriter(await PDFDocument.create(), chunkSize, tableOffsetLimit);
  }

  /**
   * A writer of `document` itself, whole, as it stands when `finish` is called: a file
   * rewritten after a change to its parsed document, without the whole of it in one buffer.
   */
  static rewriting(
    document: PDFDocument,
    { chunkSize = DEFAULT_CHUNK_SIZE, tableOffsetLimit = LARGEST_TABLE_OFFSET } = {},
  ): PdfStreamWriter {
    return new PdfStreamWriter(document, chunkSize, tableOffsetLimit, true);
  }

  get pageCount(): number {
    return this.pageRefs.length;
  }

  /**
   * Copies the pages at `indices` of `source`, in that order, after those already added. The
   * objects `held` stay in the output document, to be changed until `finish` writes them.
   */
  addPages(source: PDFDocument, indices: number[], held?: ReadonlySet<PDFRef>): CopiedPages {
    if (this.state !== "open" || this.whole) {
      throw new Error("The PDF output is already finished.");
    }
    const pages = source.getPages();
    const copier = new SourceCopier(
      source.context,
      this.document.context,
      this.pagesRoot,
      (ref, object) => this.queue.push([ref, object]),
      held,
    );
    const taken = new Set<PDFRef>();
    const pageRefs = indices.map((index) => {
      const ref = pages[index].ref;
      if (taken.has(ref)) return copier.duplicatePage(ref);
      taken.add(ref);
      return copier.pageFor(ref);
    });
    copier.drain();
    for (const ref of pageRefs) this.pageRefs.push(ref);
    return { source, indices, pageRefs, copy: (object) => copier.copy(object) };
  }

  /** Queues the page tree, the catalog and everything else the output document holds. */
  finish(): void {
    if (this.state !== "open") return;
    const context = this.document.context;
    if (!this.whole) {
      const root = context.lookup(this.pagesRoot, PDFDict);
      root.set(PDFName.of("Kids"), context.obj(this.pageRefs));
      root.set(PDFName.of("Count"), PDFNumber.of(this.pageRefs.length));
    }
    for (const entry of context.enumerateIndirectObjects()) this.queue.push(entry);
    this.state = "finishing";
  }

  /**
   * The next full chunk, or the last one once finished; null when everything queued so far
   * fits in the chunk being filled (or when all was taken).
   */
  nextChunk(): Uint8Array | null {
    this.prepareChunks(1);
    if (this.ready.length > 0) return this.ready.shift()!;
    if (this.state !== "tail written") return null;
    this.state = "done";
    const last = this.filled > 0 ? this.chunk.slice(0, this.filled) : null;
    this.filled = 0;
    return last;
  }

  /**
   * Serializes what is queued until `limit` full chunks wait or nothing is left; true when
   * chunks are waiting to be taken (with `nextChunk`) or more of this source remains to write.
   */
  prepareChunks(limit = 2): boolean {
    while (this.ready.length < limit) {
      if (this.pieceIndex < this.pieces.length) {
        this.pump(limit);
      } else if (this.queued < this.queue.length) {
        const [ref, object] = this.queue[this.queued];
        this.queue[this.queued++] = undefined as never; // let the object go once written
        this.writeObject(ref, object);
      } else {
        this.queue = [];
        this.queued = 0;
        this.pieces = [];
        this.pieceIndex = 0;
        if (this.state !== "finishing") break;
        this.writeTail();
        this.state = "tail written";
      }
    }
    return this.ready.length > 0 || this.readsSource;
  }

  /** Takes back a chunk's buffer once its bytes have been used, to fill it again. */
  recycle(buffer: ArrayBuffer): void {
    if (buffer.byteLength === this.chunkSize && this.spare.length < 4) this.spare.push(buffer);
  }

  /** Writes what still reads the source's bytes into chunks, so those bytes may change. */
  writeOutSource(): void {
    while (this.readsSource) this.prepareChunks(this.ready.length + 1);
  }

  /** True while written pages still need their source's bytes: chunks remain to be taken. */
  get readsSource(): boolean {
    return this.queued < this.queue.length || this.pieceIndex < this.pieces.length;
  }

  /** True once the last chunk has been taken. */
  get done(): boolean {
    return this.state === "done";
  }

  private writeObject(ref: PDFRef, original: PDFObject): void {
    const object = this.encrypted(ref, original);
    this.offsets[ref.objectNumber] = this.length;
    if (ref.generationNumber !== 0) this.generations.set(ref.objectNumber, ref.generationNumber);
    this.append(ascii(`${ref.objectNumber} ${ref.generationNumber} obj\n`));
    if (object instanceof PDFStream) {
      const contents = object instanceof PDFRawStream ? object.contents : object.getContents();
      object.dict.set(PDFName.of("Length"), PDFNumber.of(contents.length));
      this.appendObject(object.dict);
      this.append(STREAM_START);
      this.append(contents);
      this.append(STREAM_END_OBJECT_END);
    } else {
      this.appendObject(object);
      this.append(OBJECT_END);
    }
  }

  /**
   * A rewritten document that was given encryption (`PDFDocument.encrypt`): the object as the
   * file holds it, its strings and stream encrypted with the object's key. The encryption
   * dictionary and cross-reference streams stay as they are.
   */
  private encrypted(ref: PDFRef, object: PDFObject): PDFObject {
    const context = this.document.context;
    const security = this.whole ? context.security : undefined;
    if (!security || ref === context.trailerInfo.Encrypt) return object;
    if (object instanceof PDFStream && object.dict.get(PDFName.of("Type")) === PDFName.of("XRef")) {
      return object;
    }
    const encrypt = security.getEncryptFn(ref.objectNumber, ref.generationNumber);
    const convert = (value: PDFObject): PDFObject => {
      if (value instanceof PDFString || value instanceof PDFHexString) {
        return PDFHexString.of(hexOf(encrypt(value.asBytes())));
      }
      if (value instanceof PDFArray) {
        const array = PDFArray.withContext(context);
        for (let i = 0, n = value.size(); i < n; i++) array.push(convert(value.get(i)));
        return array;
      }
      if (value instanceof PDFDict) {
        const dict = PDFDict.withContext(context);
        for (const [key, entry] of entriesOf(value)) dict.set(key, convert(entry));
        return dict;
      }
      return value;
    };
    if (object instanceof PDFStream) {
      const contents = object instanceof PDFRawStream ? object.contents : object.getContents();
      return PDFRawStream.of(convert(object.dict) as PDFDict, encrypt(contents));
    }
    return convert(object);
  }

  /** The cross-reference section, trailer dictionary and trailer. */
  private writeTail(): void {
    const context = this.document.context;
    const size = context.largestObjectNumber + 1;
    const xrefOffset = this.length;
    const trailer = context.obj({
      Size: size,
      Root: context.trailerInfo.Root,
      Info: context.trailerInfo.Info,
      // A rewritten file keeps its identifier: readers tell versions of a document by it.
      ...(this.whole && context.trailerInfo.ID && { ID: context.trailerInfo.ID }),
      ...(this.whole && context.security && { Encrypt: context.trailerInfo.Encrypt }),
    });
    if (xrefOffset > this.tableOffsetLimit) {
      this.writeXrefStream(size, xrefOffset, trailer);
    } else {
      this.writeXrefTable(size);
      this.appendObject(PDFTrailerDict.of(trailer));
      this.append(ascii("\n\n"));
    }
    this.appendObject(PDFTrailer.forLastCrossRefSectionOffset(xrefOffset));
  }

  private writeXrefTable(size: number): void {
    this.append(ascii(`xref\n0 ${size}\n0000000000 65535 f \n`));
    // Rows of 20 bytes, a few thousand at a time.
    const rowsPerBlock = 4096;
    for (let first = 1; first < size; first += rowsPerBlock) {
      const last = Math.min(size, first + rowsPerBlock);
      let text = "";
      for (let number = first; number < last; number++) {
        const offset = this.offsets[number];
        text +=
          offset === undefined
            ? "0000000000 65535 f \n"
            : `${String(offset).padStart(10, "0")} ${String(this.generations.get(number) ?? 0).padStart(5, "0")} n \n`;
      }
      this.append(ascii(text));
    }
  }

  // Offsets past ten digits: a cross-reference stream with 6-byte offsets, itself one more object.
  private writeXrefStream(size: number, xrefOffset: number, trailer: PDFDict): void {
    const number = size;
    this.offsets[number] = xrefOffset;
    const count = size + 1;
    const row = 1 + 6 + 2;
    const rows = new Uint8Array(count * row);
    for (let n = 0; n < count; n++) {
      const offset = this.offsets[n];
      const at = n * row;
      if (offset === undefined) {
        rows[at] = 0;
        rows[at + 7] = 0xff;
        rows[at + 8] = 0xff;
        continue;
      }
      rows[at] = 1;
      let value = offset;
      for (let i = 6; i >= 1; i--) {
        rows[at + i] = value % 256;
        value = Math.floor(value / 256);
      }
      const generation = this.generations.get(n) ?? 0;
      rows[at + 7] = generation >> 8;
      rows[at + 8] = generation & 0xff;
    }
    const context = this.document.context;
    trailer.set(PDFName.of("Size"), PDFNumber.of(count));
    trailer.set(PDFName.of("Type"), PDFName.of("XRef"));
    trailer.set(PDFName.of("W"), context.obj([1, 6, 2]));
    trailer.set(PDFName.of("Length"), PDFNumber.of(rows.length));
    this.append(ascii(`${number} 0 obj\n`));
    this.appendObject(trailer);
    this.append(STREAM_START);
    this.append(rows);
    this.append(STREAM_END_OBJECT_END);
  }

  /** Serializes a pdf-lib object: straight into the chunk when it fits, else as a piece. */
  private appendObject(object: Serializable): void {
    const size = object.sizeInBytes();
    if (this.pieceIndex === this.pieces.length && size <= this.chunkSize - this.filled) {
      object.copyBytesInto(this.chunk, this.filled);
      this.filled += size;
      this.length += size;
      if (this.filled === this.chunkSize) this.rotate();
      return;
    }
    const bytes = new Uint8Array(size);
    object.copyBytesInto(bytes, 0);
    this.append(bytes);
  }

  /** Queues bytes (a view, copied when its turn comes). */
  private append(bytes: Uint8Array): void {
    if (bytes.length === 0) return;
    this.length += bytes.length;
    if (this.pieceIndex === this.pieces.length && bytes.length <= this.chunkSize - this.filled) {
      this.chunk.set(bytes, this.filled);
      this.filled += bytes.length;
      if (this.filled === this.chunkSize) this.rotate();
      return;
    }
    this.pieces.push(bytes);
  }

  /** Copies waiting pieces into chunks until `limit` full ones wait or no piece is left. */
  private pump(limit: number): void {
    while (this.pieceIndex < this.pieces.length && this.ready.length < limit) {
      const piece = this.pieces[this.pieceIndex];
      const count = Math.min(piece.length - this.pieceOffset, this.chunkSize - this.filled);
      this.chunk.set(piece.subarray(this.pieceOffset, this.pieceOffset + count), this.filled);
      this.filled += count;
      this.pieceOffset += count;
      if (this.pieceOffset === piece.length) {
        this.pieces[this.pieceIndex++] = undefined as never;
        this.pieceOffset = 0;
      }
      if (this.filled === this.chunkSize) this.rotate();
    }
  }

  private rotate(): void {
    this.ready.push(this.chunk);
    const spare = this.spare.pop();
    this.chunk = spare ? new Uint8Array(spare) : new Uint8Array(this.chunkSize);
    this.filled = 0;
  }
}

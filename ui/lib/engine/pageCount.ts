// A file's page count from its page tree alone: the trailer, the cross-reference tables and the
// page tree's nodes, read as byte ranges of the file, instead of every object of it. Only plain
// files are counted so: whatever is unusual (encryption, cross-reference streams, objects kept
// in object streams, a table or object that is not where it says, anything that does not parse)
// gives no answer, and the caller parses the whole file instead. Where it answers, the count is
// the one the whole parse finds: the page tree's leaves in the tree's order, a page that the
// tree names twice counted twice.

import {
  PDFArray,
  PDFCatalog,
  PDFContext,
  PDFDict,
  PDFName,
  PDFNumber,
  PDFObjectParser,
  PDFPageLeaf,
  PDFPageTree,
  PDFRef,
  type PDFObject,
} from "@cantoo/pdf-lib";

/** Up to `length` bytes of the file from `offset` (fewer at its end). */
export type ReadRange = (offset: number, length: number) => Promise<Uint8Array>;

// The end of the file read first: it holds "startxref" and the table's offset.
const TAIL_BYTES = 2048;
// The first read of a cross-reference section; a larger table is read again, whole.
const TABLE_BYTES = 64 * 1024;
const LARGEST_TABLE_BYTES = 16 * 1024 * 1024;
// Incremental updates followed; a longer chain is left to the whole parse.
const MOST_SECTIONS = 32;
// A page tree node is small; one larger than this is left to the whole parse.
const LARGEST_NODE_BYTES = 64 * 1024;
// Nodes this close together are read in one range, up to this much at a time: a read's round
// trip through the host costs about as much as reading a few hundred kilobytes more.
const JOIN_GAP = 256 * 1024;
const LARGEST_RANGE = 4 * 1024 * 1024;
const PARALLEL_READS = 4;
const DEEPEST_TREE = 64;

/** The tail to read first for a file of `size` bytes. */
export function tailRange(size: number): { offset: number; length: number } {
  const offset = Math.max(0, size - TAIL_BYTES);
  return { offset, length: size - offset };
}

/** Not a plain file: the whole parse decides. */
class Unusual extends Error {}

function unusual(): never {
  throw new Unusual();
}

interface Entry {
  offset: number;
  generation: number;
  inUse: boolean;
}

const latin1 = new TextDecoder("latin1");

/**
 * The page count of the file of `size` bytes, or undefined when the page tree alone cannot
 * tell it for sure.
 */
export async function countPagesCheaply(
  size: number,
  read: ReadRange,
): Promise<number | undefined> {
  try {
    const count = await new TreeReader(size, read).count();
    return count > 0 ? count : undefined;
  } catch {
    return undefined;
  }
}

class TreeReader {
  private readonly context = PDFContext.create();
  private readonly entries = new Map<number, Entry>();
  /** Where objects and tables begin: an object ends where the next one begins. */
  private boundaries: number[] = [];
  private readonly objects = new Map<number, PDFObject>();

  constructor(
    private readonly size: number,
    private readonly read: ReadRange,
  ) {}

  async count(): Promise<number> {
    const root = await this.readTables();
    const catalog = (await this.fetch([root])).get(root.objectNumber);
    if (!(catalog instanceof PDFCatalog)) unusual();
    const pages = catalog.get(PDFName.of("Pages"));
    if (!(pages instanceof PDFRef)) unusual();
    await this.readTree(pages);
    if (!(this.objects.get(pages.objectNumber) instanceof PDFPageTree)) unusual();
    return this.leavesUnder(pages, new Set(), new Map());
  }

  /** Reads every cross-reference section, newest first; returns the catalog's reference. */
  private async readTables(): Promise<PDFRef> {
    const { offset, length } = tailRange(this.size);
    const tail = latin1.decode(await this.exactly(offset, length));
    const at = tail.lastIndexOf("startxref");
    // Anything after the end, even an object, is read by the whole parse.
    const found = at < 0 ? null : /^startxref\s+(\d+)\s+%%EOF\s*$/.exec(tail.slice(at));
    if (!found) unusual();
    let section = Number(found[1]);
    let lastEnd = 0;
    let root: PDFRef | undefined;
    const seen = new Set<number>();
    while (true) {
      if (seen.has(section) || seen.size >= MOST_SECTIONS) unusual();
      seen.add(section);
      this.boundaries.push(section);
      const { trailer, end } = await this.readSection(section);
      lastEnd = Math.max(lastEnd, end);
      // A hybrid file's stream, or encryption anywhere in the chain: the whole parse.
      for (const key of ["Encrypt", "XRefStm"]) {
        if (trailer.get(PDFName.of(key)) !== undefined) unusual();
      }
      const named = trailer.get(PDFName.of("Root"));
      if (root === undefined && named !== undefined) {
        if (!(named instanceof PDFRef)) unusual();
        root = named;
      }
      const previous = trailer.get(PDFName.of("Prev"));
      if (previous === undefined) break;
      if (!(previous instanceof PDFNumber)) unusual();
      section = previous.asNumber();
      if (!Number.isInteger(section) || section < 0 || section >= this.size) unusual();
    }
    if (root === undefined) unusual();
    // Nothing but blanks between the last trailer in the file (a linearized file's first
    // section comes first) and "startxref": an object there is one the whole parse reads and
    // the tables do not name.
    if (lastEnd < offset || lastEnd > offset + at || tail.slice(lastEnd - offset, at).trim()) {
      unusual();
    }
    for (const entry of this.entries.values()) {
      if (entry.inUse) this.boundaries.push(entry.offset);
    }
    this.boundaries.push(this.size);
    this.boundaries.sort((a, b) => a - b);
    return root;
  }

  /** One classic table at `offset`: its entries, where newer ones are not known, and trailer. */
  private async readSection(offset: number): Promise<{ trailer: PDFDict; end: number }> {
    for (let window = TABLE_BYTES; ; window *= 8) {
      const length = Math.min(window, this.size - offset);
      const bytes = await this.exactly(offset, length);
      const whole = offset + length >= this.size;
      const parsed = this.parseSection(bytes);
      if (parsed) {
        for (const [number, entry] of parsed.entries) {
          if (!this.entries.has(number)) this.entries.set(number, entry);
        }
        return { trailer: parsed.trailer, end: offset + parsed.end };
      }
      if (whole || window >= LARGEST_TABLE_BYTES) unusual();
    }
  }

  /** The section in `bytes`, or undefined when it runs past them. */
  private parseSection(
    bytes: Uint8Array,
  ): { entries: Map<number, Entry>; trailer: PDFDict; end: number } | undefined {
    const text = latin1.decode(bytes);
    // A cross-reference stream begins "N G obj" instead.
    if (!text.startsWith("xref")) unusual();
    const entries = new Map<number, Entry>();
    const subsection = /\s*(\d+)\s+(\d+)\s+/y;
    const entry = /(\d{10})\s(\d{5})\s([nf])\s*/y;
    const trailer = /\s*trailer/y;
    let at = 4;
    while (true) {
      trailer.lastIndex = at;
      if (trailer.test(text)) {
        at = trailer.lastIndex;
        break;
      }
      subsection.lastIndex = at;
      const head = subsection.exec(text);
      if (!head) return incomplete(text, at);
      at = subsection.lastIndex;
      const first = Number(head[1]);
      const count = Number(head[2]);
      for (let index = 0; index < count; index++) {
        entry.lastIndex = at;
        const row = entry.exec(text);
        if (!row) return incomplete(text, at);
        at = entry.lastIndex;
        const number = first + index;
        // The first row of a section names an object only once.
        if (entries.has(number)) unusual();
        entries.set(number, {
          offset: Number(row[1]),
          generation: Number(row[2]),
          inUse: row[3] === "n",
        });
      }
    }
    const parser = PDFObjectParser.forBytes(bytes.subarray(at), this.context);
    let dict: PDFObject;
    try {
      dict = parser.parseObject();
    } catch {
      return undefined; // runs past the bytes read, or is damaged: read more to tell
    }
    if (!(dict instanceof PDFDict)) unusual();
    const read = (parser as unknown as { bytes: { offset(): number } }).bytes.offset();
    return { entries, trailer: dict, end: at + read };
  }

  /** Reads the page tree under `root`, level by level, each level's nodes in a few ranges. */
  private async readTree(root: PDFRef): Promise<void> {
    let level = [root];
    for (let depth = 0; level.length > 0; depth++) {
      if (depth > DEEPEST_TREE) unusual();
      const read = await this.fetch(level);
      const next = new Map<number, PDFRef>();
      for (const node of read.values()) {
        if (!(node instanceof PDFPageTree)) continue;
        for (const kid of kidsOf(node)) {
          if (!this.objects.has(kid.objectNumber)) next.set(kid.objectNumber, kid);
        }
      }
      level = [...next.values()];
    }
  }

  /** How many leaves the tree at `ref` names, a leaf named twice counted twice. */
  private leavesUnder(ref: PDFRef, path: Set<number>, known: Map<number, number>): number {
    // Another generation of a number read is another object, which the tables do not hold.
    if (this.entries.get(ref.objectNumber)?.generation !== ref.generationNumber) unusual();
    const done = known.get(ref.objectNumber);
    if (done !== undefined) return done;
    const node = this.objects.get(ref.objectNumber);
    if (node instanceof PDFPageLeaf) return 1;
    // A node inside itself, or a kid that is neither node nor page: the whole parse decides.
    if (!(node instanceof PDFPageTree) || path.has(ref.objectNumber)) unusual();
    path.add(ref.objectNumber);
    let count = 0;
    for (const kid of kidsOf(node)) count += this.leavesUnder(kid, path, known);
    path.delete(ref.objectNumber);
    known.set(ref.objectNumber, count);
    return count;
  }

  /** Reads and parses the objects `refs` name, in as few ranges as they allow. */
  private async fetch(refs: PDFRef[]): Promise<Map<number, PDFObject>> {
    const wanted = refs.map((ref) => {
      const entry = this.entries.get(ref.objectNumber);
      if (!entry?.inUse || entry.generation !== ref.generationNumber) unusual();
      const end = Math.min(this.boundaryAfter(entry.offset), entry.offset + LARGEST_NODE_BYTES);
      return { ref, start: entry.offset, end };
    });
    wanted.sort((a, b) => a.start - b.start);
    const ranges: { start: number; end: number; members: typeof wanted }[] = [];
    for (const object of wanted) {
      const last = ranges.at(-1);
      if (
        last &&
        object.start - last.end <= JOIN_GAP &&
        Math.max(last.end, object.end) - last.start <= LARGEST_RANGE
      ) {
        last.end = Math.max(last.end, object.end);
        last.members.push(object);
      } else {
        ranges.push({ start: object.start, end: object.end, members: [object] });
      }
    }
    const found = new Map<number, PDFObject>();
    let next = 0;
    const reader = async () => {
      while (next < ranges.length) {
        const range = ranges[next++];
        const bytes = await this.exactly(range.start, range.end - range.start);
        for (const { ref, start, end } of range.members) {
          const object = this.parseObject(
            ref,
            bytes.subarray(start - range.start, end - range.start),
          );
          this.objects.set(ref.objectNumber, object);
          found.set(ref.objectNumber, object);
        }
      }
    };
    await Promise.all(Array.from({ length: PARALLEL_READS }, reader));
    return found;
  }

  /** The object `ref` from its bytes, which must begin "N G obj" for that very object. */
  private parseObject(ref: PDFRef, bytes: Uint8Array): PDFObject {
    const head = /^(\d+)\s+(\d+)\s+obj/.exec(latin1.decode(bytes.subarray(0, 40)));
    if (!head || Number(head[1]) !== ref.objectNumber) unusual();
    if (Number(head[2]) !== ref.generationNumber) unusual();
    const parser = PDFObjectParser.forBytes(bytes.subarray(head[0].length), this.context);
    const object = parser.parseObject();
    // Page tree nodes are dictionaries; a stream (or anything else) is for the whole parse.
    if (!(object instanceof PDFDict)) unusual();
    return object;
  }

  private boundaryAfter(offset: number): number {
    let low = 0;
    let high = this.boundaries.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.boundaries[middle] <= offset) low = middle + 1;
      else high = middle;
    }
    return this.boundaries[low] ?? this.size;
  }

  private async exactly(offset: number, length: number): Promise<Uint8Array> {
    const bytes = await this.read(offset, length);
    if (bytes.byteLength !== length) unusual();
    return bytes;
  }
}

/** The kids of a page tree node, each a reference. */
function kidsOf(node: PDFPageTree): PDFRef[] {
  const kids = node.get(PDFName.of("Kids"));
  if (!(kids instanceof PDFArray)) unusual();
  return kids.asArray().map((kid) => (kid instanceof PDFRef ? kid : unusual()));
}

/** A section cut off where the bytes end reads again with more; one that is damaged does not. */
function incomplete(text: string, at: number): undefined {
  if (text.length - at > 64) unusual();
  return undefined;
}

// The page's side of the PDF work that parses whole documents: counting pages and writing new
// PDFs from pages of others (Extract/Concat, Delete). It runs in a Web Worker when the page can
// start one, so the screen stays live while pdf-lib works flat out; otherwise on the page
// itself. Either way pdf-lib's errors reach the caller with their own messages.
//
// One source is in the worker at a time. Files on disk come in chunks through the host; the
// browser's own File objects are read by the worker. Output leaves in chunks as it is made.

import type { PdfWorkerCore } from "./engine/core";
import { EngineFailure, PasswordRequired } from "./engine/failure";
import type { CopyStep, WorkerCall, WorkerReply } from "./engine/protocol";
import { LARGEST_PDF_BYTES } from "./engine/sizeLimit";
import type { FileIdentity, PdfFileChunk, PdfHost } from "./host/pdfHost";

type Result = WorkerReply & { ok: true };

// Bytes asked of the host at a time when a file on disk is read.
const READ_CHUNK = 1024 * 1024;
// Chunks of one file asked of the host at once.
const PARALLEL_READS = 3;
// A source this small may be sent to the worker while the one before is still being written:
// what of the one before remains then is written out first, a few chunks at most.
const SMALL_SOURCE = 4 * 1024 * 1024;

/** One way to reach the parsing code: a Web Worker or, failing that, the page itself. */
interface Link {
  ask(call: WorkerCall, transfer?: Transferable[]): Promise<Result>;
  release(): void;
}

function settled(reply: WorkerReply): Result {
  if (reply.ok) return reply;
  if (reply.password) throw new PasswordRequired(reply.password.file, reply.password.wrong);
  if (reply.detail !== undefined) throw new EngineFailure(reply.message, reply.detail);
  throw new Error(reply.message);
}

// How long the engine may take over one request before it is taken to be stuck in a file (an
// endless loop, a recursion without end) and its worker is replaced: generous for the size of
// the file, as the machine may be busy.
const STUCK_AFTER_MS = 30_000;
const STUCK_AFTER_MS_PER_MIB = 2_000;

export function stuckAfterMs(sourceBytes: number): number {
  return STUCK_AFTER_MS + Math.ceil(sourceBytes / (1024 * 1024)) * STUCK_AFTER_MS_PER_MIB;
}

/** The engine stopped answering on a file and was stopped. */
export function stuckMessage(name: string): string {
  return `${name} made Palvix's PDF engine stop answering, so it was stopped; the file may be damaged. Try the other files without it.`;
}

// A worker that has taken in this many bytes is retired once nobody holds it: its heap keeps
// what pdf-lib parsed, and a fresh worker starts in a tenth of the time such a job takes.
const RETIRE_AFTER_BYTES = 32 * 1024 * 1024;
// Its heap also keeps a little of every job, however small the file (about 0.15 MB each in a
// window that opens file after file): it is retired after this many jobs too, which costs one
// start-up (a third of a second) per so many jobs.
const RETIRE_AFTER_JOBS = 25;

/** The page's worker, shared by the jobs that hold it. */
class PdfWorker {
  private readonly worker: Worker;
  private readonly pending = new Map<number, (reply: WorkerReply) => void>();
  private nextId = 1;
  private holders = 0;
  private intake = 0;
  private jobs = 0;
  /** The source in the worker: its name and size, for the time limit. */
  private current = { name: "", size: 0 };
  private watchdog: ReturnType<typeof setTimeout> | undefined;
  readonly ready: Promise<boolean>;

  constructor() {
    this.worker = new Worker(new URL("./engine/main.ts", import.meta.url));
    let started = false;
    this.ready = new Promise((resolve) => {
      this.worker.addEventListener("error", () => {
        resolve(false);
        // A worker that stopped answers nothing: settle whatever waits on it. One that never
        // started stays, so the page does the work itself from then on.
        if (started) this.forget();
        for (const [id, waiting] of this.pending) {
          this.pending.delete(id);
          waiting({ id, ok: false, message: "The PDF worker stopped." });
        }
      });
      this.worker.addEventListener("message", (event: MessageEvent<WorkerReply>) => {
        if (event.data.id === 0) {
          started = true;
          return resolve(true);
        }
        const waiting = this.pending.get(event.data.id);
        this.pending.delete(event.data.id);
        this.watch();
        waiting?.(event.data);
        this.retireIfSpent();
      });
    });
  }

  link(): Link {
    this.holders++;
    let held = true;
    return {
      ask: (call, transfer) => this.ask(call, transfer),
      release: () => {
        if (!held) return;
        held = false;
        this.holders--;
        this.jobs++;
        this.retireIfSpent();
      },
    };
  }

  private ask(call: WorkerCall, transfer: Transferable[] = []): Promise<Result> {
    const id = this.nextId++;
    if (call.op === "read") {
      this.intake += call.file.size;
      this.current = { name: call.name, size: call.file.size };
    }
    if (call.op === "fill" && call.at === 0) {
      this.intake += call.size;
      this.current = { name: call.name, size: call.size };
    }
    return new Promise<WorkerReply>((resolve) => {
      this.pending.set(id, resolve);
      this.watch();
      try {
        this.worker.postMessage({ ...call, id }, transfer);
      } catch {
        // A buffer that native code has written into (the bridge's shared-memory route) is
        // pinned and cannot be handed over: the worker gets a copy instead.
        this.worker.postMessage({ ...call, id });
      }
    }).then(settled);
  }

  /**
   * While requests wait, a worker that answers none within the time limit is stuck on the file
   * it holds: it is ended, what waits on it fails naming that file, and the next job starts a
   * new worker.
   */
  private watch(): void {
    clearTimeout(this.watchdog);
    this.watchdog = undefined;
    if (this.pending.size === 0) return;
    const { name, size } = this.current;
    this.watchdog = setTimeout(() => {
      this.forget();
      this.worker.terminate();
      const message = stuckMessage(name);
      for (const [id, waiting] of this.pending) {
        this.pending.delete(id);
        waiting({ id, ok: false, message });
      }
    }, stuckAfterMs(size));
  }

  private retireIfSpent(): void {
    if (this.holders > 0 || this.pending.size > 0) return;
    if (this.intake < RETIRE_AFTER_BYTES && this.jobs < RETIRE_AFTER_JOBS) return;
    this.forget();
    clearTimeout(this.watchdog);
    this.worker.terminate();
  }

  private forget(): void {
    if (sharedWorker === this) sharedWorker = undefined;
  }
}

let sharedWorker: PdfWorker | null | undefined;

async function onThePage(): Promise<Link> {
  const { PdfWorkerCore } = await import("./engine/core");
  const core: PdfWorkerCore = new PdfWorkerCore("page");
  // One request at a time, in order, as the worker answers them.
  let queue: Promise<unknown> = Promise.resolve();
  return {
    ask: (call) => {
      const answer = queue.then(async (): Promise<Result> => {
        const { transfer: _, ...result } = await core.handle(call);
        return { id: 0, ok: true, ...result };
      });
      queue = answer.catch(() => {});
      return answer;
    },
    release: () => {},
  };
}

async function link(): Promise<Link> {
  if (sharedWorker === undefined) {
    try {
      sharedWorker = typeof Worker === "function" ? new PdfWorker() : null;
    } catch {
      sharedWorker = null;
    }
  }
  const worker = sharedWorker;
  if (worker && (await worker.ready)) return worker.link();
  return onThePage();
}

/** A PDF to open: the browser's own File, or a file on disk read through the host. */
export interface PdfSource {
  name: string;
  file?: Blob;
  path?: string;
  /** For a file on disk: the file it must still be, when it was read before. */
  identity?: FileIdentity;
  /** For an encrypted file: the password the user typed for it. */
  password?: string;
  /** For a file on disk: the size it was listed with, to find its end in one read. */
  size?: number;
}

/** What opening a source found out. */
export interface OpenedSource {
  pageCount: number;
  size: number;
  /** For a file on disk: the file that was read. */
  identity?: FileIdentity;
  /** The file was encrypted (what is written from it is not). */
  encrypted?: boolean;
}

/** Pages to copy into an output as soon as a source is parsed, and where its bytes go. */
export interface CopyOnOpen {
  output: PdfOutput;
  /** The pages by index, or as selection text read against the source's page count. */
  pages: { indices?: number[]; selection?: string };
  sink: ChunkSink;
}

/**
 * The selection sent with a source did not fit its pages. The source was read: `opened` says
 * what it holds.
 */
export class CopyFailure extends Error {
  constructor(
    message: string,
    readonly opened: OpenedSource,
  ) {
    super(message);
  }
}

/** Takes one chunk of output; the chunk's bytes are valid only until the promise resolves. */
export type ChunkSink = (chunk: Uint8Array) => Promise<void>;

/** A sink that sends each chunk into a write session of the host. */
export function hostWriteSink(
  host: Pick<PdfHost, "appendPdfWrite">,
  session: string,
  onWritten: (bytes: number) => void = () => {},
): ChunkSink {
  // One buffer carries every chunk: the shared-memory route pins what it reads, and a pinned
  // buffer could not go back to the worker to be filled again.
  let staging = new Uint8Array(0);
  return async (chunk) => {
    if (staging.length < chunk.length) staging = new Uint8Array(chunk.length);
    staging.set(chunk);
    await host.appendPdfWrite(session, staging.subarray(0, chunk.length));
    onWritten(chunk.length);
  };
}

/** An output document being written from the sources opened in its engine. */
export class PdfOutput {
  private closed = false;
  // The buffer of the last chunk a drain took, to go back with the next drain's first pull.
  private spent?: ArrayBuffer;
  // Drains take turns, so chunks reach the sinks in the order the worker made them.
  private draining: Promise<void> = Promise.resolve();

  constructor(
    private readonly link: Link,
    private readonly session: number,
  ) {}

  /**
   * Copies the pages at `indices` of the open source, in that order, and writes them out, with
   * the bookmarks, links, named destinations and page labels that travel with them; the
   * output's outline gets an entry titled `name` for them.
   */
  async copy(indices: number[], sink: ChunkSink, name: string): Promise<void> {
    const { pending } = await this.link.ask({ op: "copy", session: this.session, indices, name });
    if (pending) await this.drain(sink);
  }

  /**
   * Writes the open source itself without the pages at `indices`, its outline, links, labels,
   * form and information kept for the pages that remain; the whole file, so no `finish`.
   */
  async rewriteWithout(indices: number[], sink: ChunkSink, name: string): Promise<void> {
    await this.link.ask({ op: "remove", session: this.session, indices, name });
    await this.drain(sink);
  }

  /** What a request that opens a source needs to copy its pages here at once. */
  step(pages: { indices?: number[]; selection?: string }): CopyStep {
    return { session: this.session, ...pages };
  }

  /** Writes the end of the file. */
  async finish(sink: ChunkSink): Promise<void> {
    await this.link.ask({ op: "finish", session: this.session });
    await this.drain(sink);
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    void this.link.ask({ op: "close", session: this.session }).catch(() => {});
  }

  /** Takes every chunk made so far, in order, into `sink`. */
  drain(sink: ChunkSink): Promise<void> {
    const drained = this.draining.then(() => this.pullAll(sink));
    this.draining = drained.catch(() => {});
    return drained;
  }

  // The worker makes the next chunk while the sink takes the one before; each chunk's buffer
  // goes back with the pull after next, to be filled again, the last one with the next drain.
  private async pullAll(sink: ChunkSink): Promise<void> {
    const pull = (spare?: ArrayBuffer) =>
      this.link.ask({ op: "pull", session: this.session, spare }, spare ? [spare] : []);
    let next = pull(this.spent);
    this.spent = undefined;
    let spent: ArrayBuffer | undefined;
    try {
      for (;;) {
        const { bytes } = await next;
        if (!bytes) {
          this.spent = spent;
          return;
        }
        next = pull(spent);
        await sink(new Uint8Array(bytes));
        spent = bytes;
      }
    } finally {
      next.catch(() => {});
    }
  }
}

/** One job's hold on the parsing code. Release it when the job ends, however it ends. */
export class EngineClient {
  private turn: Promise<unknown> = Promise.resolve();

  private constructor(
    private readonly link: Link,
    private readonly host: PdfHost,
    /** Room to make once for the job's largest source. */
    private readonly capacity: number,
  ) {}

  static async start(host: PdfHost, capacity = 0): Promise<EngineClient> {
    return new EngineClient(await link(), host, capacity);
  }

  /**
   * Brings a source into the engine and parses it; the source before it is let go. With `copy`,
   * its pages go into that output in the same request. Rejects with a CopyFailure when they do
   * not fit the source.
   */
  open(source: PdfSource, copy?: CopyOnOpen): Promise<OpenedSource> {
    // Sources take turns through the one buffer. A small one lets the next begin once its bytes
    // are on their way: the worker takes requests in order, and keeps the engine busy meanwhile.
    let sent!: () => void;
    const turn = new Promise<void>((resolve) => (sent = resolve));
    const opened = this.turn.then(() => this.load(source, copy, sent));
    // The engine's own text of a failure goes to the host's log, for bug reports.
    opened.catch((failure) => {
      if (failure instanceof EngineFailure) {
        this.host.logEngineFailure(source.name, failure.detail).catch(() => {});
      }
    });
    opened.then(sent, sent);
    this.turn = turn;
    return opened;
  }

  /**
   * What opening the source would find, without parsing it where its page tree alone tells: a
   * plain file on disk costs a few small reads. Any other source, or an unusual file, is opened
   * as `open` does, and is then the engine's source.
   */
  async count(source: PdfSource): Promise<OpenedSource> {
    if (source.path && !source.file && source.password === undefined) {
      const counted = await this.countFromTree(source.path, source.identity, source.size).catch(
        () => undefined,
      );
      if (counted) return counted;
    }
    return this.open(source);
  }

  private async countFromTree(
    path: string,
    expected?: FileIdentity,
    listedSize = 0,
  ): Promise<OpenedSource | undefined> {
    const { countPagesCheaply, tailRange } = await import("./engine/pageCount");
    // Chunks in hand. A small file is read whole at once, and its chunk waits for the whole
    // parse if that is needed after all; a large one's end is read first.
    const known: { offset: number; chunk: PdfFileChunk }[] = [];
    const small = listedSize <= READ_CHUNK;
    if (small || this.prefetched.has(path)) {
      const chunk = this.firstChunk(path, expected);
      this.prefetched.set(path, { identity: expected, chunk });
      known.push({ offset: 0, chunk: await chunk });
    }
    const whole = known.length > 0 && known[0].chunk.bytes.byteLength === known[0].chunk.size;
    if (!whole) {
      const guess = tailRange(known[0]?.chunk.size ?? listedSize);
      const identity = known[0]?.chunk.identity ?? expected;
      const chunk = await this.host.readPdfChunk(path, guess.offset, guess.length, identity);
      known.push({ offset: guess.offset, chunk });
      const tail = tailRange(chunk.size);
      if (guess.offset > tail.offset || guess.offset + chunk.bytes.byteLength !== chunk.size) {
        const again = await this.host.readPdfChunk(path, tail.offset, tail.length, chunk.identity);
        known.push({ offset: tail.offset, chunk: again });
      }
    }
    const { size, identity } = known.at(-1)!.chunk;
    // Too large to open is said by the whole parse, at its first chunk.
    if (size > LARGEST_PDF_BYTES) return undefined;
    const read = async (offset: number, length: number) => {
      for (const { offset: at, chunk } of known) {
        if (offset >= at && offset + length <= at + chunk.bytes.byteLength) {
          return chunk.bytes.subarray(offset - at, offset - at + length);
        }
      }
      return (await this.host.readPdfChunk(path, offset, length, identity)).bytes;
    };
    const pageCount = await countPagesCheaply(size, read);
    if (pageCount === undefined) return undefined;
    this.prefetched.delete(path);
    return { pageCount, size, identity };
  }

  async output(): Promise<PdfOutput> {
    const { session } = await this.link.ask({ op: "begin" });
    return new PdfOutput(this.link, session!);
  }

  release(): void {
    void this.link.ask({ op: "release" }).catch(() => {});
    this.link.release();
  }

  /**
   * Starts reading the first chunk of a file on disk that will be opened next, so that the host
   * reads it while the engine works on the one before. With `countOnly`, only what `count`
   * reads first.
   */
  prefetch(source: PdfSource, { countOnly = false } = {}): void {
    // A large file's count reads its end, not its first chunk.
    if (countOnly && (source.size ?? 0) > READ_CHUNK) return;
    if (source.file || !source.path || this.prefetched.has(source.path)) return;
    const chunk = this.host.readPdfChunk(source.path, 0, READ_CHUNK, source.identity);
    chunk.catch(() => {}); // a failure shows when the file is opened
    this.prefetched.set(source.path, { identity: source.identity, chunk });
    // Only the next few files: one not opened after all must not pile up.
    if (this.prefetched.size > 4) this.prefetched.delete(this.prefetched.keys().next().value!);
  }

  // Chunk buffers back from the worker, reused for the rest of the job: a new one per file
  // would be a megabyte zeroed and collected for every file of a job of thousands.
  private readonly spareChunks: ArrayBuffer[] = [];

  private readonly prefetched = new Map<
    string,
    { identity?: FileIdentity; chunk: Promise<PdfFileChunk> }
  >();

  private firstChunk(path: string, expected?: FileIdentity): Promise<PdfFileChunk> {
    const prefetched = this.prefetched.get(path);
    this.prefetched.delete(path);
    if (prefetched && JSON.stringify(prefetched.identity) === JSON.stringify(expected)) {
      return prefetched.chunk;
    }
    return this.host.readPdfChunk(path, 0, READ_CHUNK, expected);
  }

  private async load(
    source: PdfSource,
    copy: CopyOnOpen | undefined,
    sent: () => void,
  ): Promise<OpenedSource> {
    const { name } = source;
    const step = copy?.output.step(copy.pages);
    let reply: Result;
    let opened: OpenedSource;
    if (source.file) {
      const { file } = source;
      const { password } = source;
      const read = this.link.ask({
        op: "read",
        name,
        file,
        capacity: this.capacity,
        copy: step,
        password,
      });
      if (file.size <= SMALL_SOURCE) sent();
      reply = await read;
      opened = { pageCount: reply.pageCount!, size: file.size };
    } else if (source.path) {
      const received = await this.receive({ ...source, path: source.path }, step, sent);
      reply = received.reply;
      opened = { pageCount: reply.pageCount!, size: received.size, identity: received.identity };
    } else {
      throw new Error(`Unable to load ${name}.`);
    }
    if (reply.encrypted) opened.encrypted = true;
    if (reply.copyFailure !== undefined) throw new CopyFailure(reply.copyFailure, opened);
    if (copy && reply.pending) await copy.output.drain(copy.sink);
    return opened;
  }

  /**
   * Reads a file on disk into the engine, chunk by chunk, each checked against the first, and
   * parses it. Resolves with the reply to the last chunk.
   */
  private async receive(
    { name, path, identity: expected, password }: PdfSource & { path: string },
    copy: CopyStep | undefined,
    sent: () => void,
  ): Promise<{ size: number; identity: FileIdentity; reply: Result }> {
    const first = await this.firstChunk(path, expected);
    const { size, identity } = first;
    if (first.bytes.byteLength < Math.min(size, READ_CHUNK)) {
      throw new Error(`${name} changed while it was read.`);
    }
    const offsets: number[] = [];
    for (let at = first.bytes.byteLength; at < size; at += READ_CHUNK) offsets.push(at);
    const feed = new ChunkFeed(this.link, this.spareChunks, {
      call: { name, size, capacity: this.capacity },
      chunks: offsets.length + 1,
      last: { copy, password },
    });
    feed.post(first.bytes, 0);
    try {
      if (offsets.length > 0) {
        // The first chunk makes room for the whole file, or says it cannot: known before more
        // is read.
        await feed.taken(0);
        await this.readRest({ name, path, size, identity }, offsets, feed);
      }
    } catch (failure) {
      await feed.settled().catch(() => {});
      throw failure;
    }
    if (size <= SMALL_SOURCE) sent();
    const replies = await feed.settled();
    return { size, identity, reply: replies.at(-1)! };
  }

  /** The chunks after the first, read a few at a time: each read costs a round trip to the host. */
  private async readRest(
    file: { name: string; path: string; size: number; identity: FileIdentity },
    offsets: number[],
    feed: ChunkFeed,
  ): Promise<void> {
    let next = 0;
    const reader = async () => {
      while (next < offsets.length) {
        const at = offsets[next++];
        const length = Math.min(READ_CHUNK, file.size - at);
        const chunk = await this.host.readPdfChunk(file.path, at, length, file.identity);
        if (chunk.bytes.byteLength !== length) {
          throw new Error(`${file.name} changed while it was read.`);
        }
        // A few chunks at most wait for the engine.
        await feed.takenUpTo(-4);
        feed.post(chunk.bytes, at);
      }
    };
    await Promise.all(Array.from({ length: PARALLEL_READS }, reader));
  }
}

/**
 * One file's chunks on their way to the engine. Each goes in a buffer of the job's pool (the
 * host's answer is pinned by the native code that filled it) that comes back to carry a later
 * one, of this file or the next. The last one posted, in whatever order they come, carries the
 * copy step and password: the worker takes requests in order.
 */
class ChunkFeed {
  private readonly asked: Promise<Result>[] = [];

  constructor(
    private readonly link: Link,
    private readonly spare: ArrayBuffer[],
    private readonly file: {
      call: { name: string; size: number; capacity: number };
      chunks: number;
      last: Pick<Extract<WorkerCall, { op: "fill" }>, "copy" | "password">;
    },
  ) {}

  post(bytes: Uint8Array, at: number): void {
    let buffer = this.spare.pop();
    if (!buffer || buffer.byteLength < bytes.byteLength) buffer = new ArrayBuffer(READ_CHUNK);
    new Uint8Array(buffer).set(bytes);
    const last = this.asked.length + 1 === this.file.chunks;
    const filled = this.link.ask(
      {
        op: "fill",
        ...this.file.call,
        at,
        buffer,
        offset: 0,
        length: bytes.byteLength,
        last,
        ...(last && this.file.last),
      },
      [buffer],
    );
    this.asked.push(filled);
    filled.then(
      ({ bytes: back }) => back && this.spare.push(back),
      () => {},
    );
  }

  /** The engine's reply to the chunk posted `index`-th (negative: counted from the newest). */
  async taken(index: number): Promise<void> {
    await this.asked.at(index);
  }

  /** Waits until no more than `-behind` chunks wait for the engine. */
  async takenUpTo(behind: number): Promise<void> {
    if (this.asked.length + behind >= 0) await this.asked.at(behind);
  }

  settled(): Promise<Result[]> {
    const all = Promise.all(this.asked);
    all.catch(() => {});
    return all;
  }
}

/** The File an in-list Delete makes of the bytes it wrote, for an entry that has no file on disk. */
export function pdfFile(chunks: Uint8Array[], name: string): File {
  return new File(chunks as Uint8Array<ArrayBuffer>[], name, { type: "application/pdf" });
}

// The PDF work that parses whole documents: counting pages, and building a new PDF from pages
// of others (Extract/Concat, Delete). It runs in a Web Worker when the page can start one, so
// the screen stays live while pdf-lib works flat out, and all of it shares one heap; otherwise
// on the page itself. Either way pdf-lib's errors reach the caller with their own messages.

import { wholeBuffer, type WorkerCall, type WorkerReply } from "./pdfWorkerProtocol";
import type { PdfBuilder } from "./pdfEngine";

// pdf-lib is large: the page loads it only when it has to parse without the worker.
const pdfEngine = () => import("./pdfEngine");

export interface PdfAssembly {
  /**
   * Copies the pages at `indices` of `source`, in that order, to the end; `fileName` titles their
   * entry in the outline. Takes `source` over.
   */
  append(source: Uint8Array, indices: number[], fileName: string): Promise<void>;
  /** The finished document's bytes. */
  save(): Promise<Uint8Array>;
  /** Frees the document; call when done, whether or not the steps worked. Again does nothing. */
  close(): void;
}

function onThePage(): PdfAssembly {
  const output: Promise<PdfBuilder> = pdfEngine().then((engine) => engine.PdfBuilder.create());
  return {
    async append(source, indices, fileName) {
      await (await output).append(source, indices, fileName);
    },
    async save() {
      return (await output).save();
    },
    close() {},
  };
}

type Pending = { resolve: (reply: WorkerReply) => void };

// A worker that has taken in this many bytes is retired once nobody holds it: its heap keeps
// what pdf-lib parsed, and a fresh worker starts in a tenth of the time such a job takes.
const RETIRE_AFTER_BYTES = 32 * 1024 * 1024;

/** The page's worker, shared by the operations that hold it. */
class PdfWorker {
  private readonly worker: Worker;
  private readonly pending = new Map<number, Pending>();
  private nextId = 1;
  private holders = 0;
  private intake = 0;
  readonly ready: Promise<boolean>;

  constructor() {
    this.worker = new Worker(new URL("./pdfWorkerMain.ts", import.meta.url));
    let started = false;
    this.ready = new Promise((resolve) => {
      this.worker.addEventListener("error", () => {
        resolve(false);
        // A worker that stopped answers nothing: settle whatever waits on it. One that never
        // started stays, so the page does the work itself from then on.
        if (started) this.forget();
        for (const [id, waiting] of this.pending) {
          this.pending.delete(id);
          waiting.resolve({ id, ok: false, message: "The PDF worker stopped." });
        }
      });
      this.worker.addEventListener("message", (event: MessageEvent<WorkerReply>) => {
        if (event.data.id === 0) {
          started = true;
          return resolve(true);
        }
        const waiting = this.pending.get(event.data.id);
        this.pending.delete(event.data.id);
        waiting?.resolve(event.data);
        this.retireIfSpent();
      });
    });
  }

  hold(): this {
    this.holders++;
    return this;
  }

  release(): void {
    this.holders--;
    this.retireIfSpent();
  }

  ask(request: WorkerCall, transfer: Transferable[] = []): Promise<WorkerReply> {
    const id = this.nextId++;
    if ("source" in request) this.intake += request.source.byteLength;
    return new Promise((resolve) => {
      this.pending.set(id, { resolve });
      try {
        this.worker.postMessage({ ...request, id }, transfer);
      } catch {
        // A buffer that native code has written into (the bridge's shared-memory route) is
        // pinned and cannot be handed over: the worker gets a copy instead.
        this.worker.postMessage({ ...request, id });
      }
    });
  }

  private retireIfSpent(): void {
    if (this.holders > 0 || this.pending.size > 0 || this.intake < RETIRE_AFTER_BYTES) return;
    this.forget();
    this.worker.terminate();
  }

  private forget(): void {
    if (sharedWorker === this) sharedWorker = undefined;
  }
}

let sharedWorker: PdfWorker | null | undefined;

/** The page's worker, held for the caller until it calls release(); null without workers. */
function holdWorker(): PdfWorker | null {
  if (sharedWorker === undefined) {
    try {
      sharedWorker = typeof Worker === "function" ? new PdfWorker() : null;
    } catch {
      sharedWorker = null;
    }
  }
  return sharedWorker?.hold() ?? null;
}

function settled(reply: WorkerReply): WorkerReply & { ok: true } {
  if (!reply.ok) throw new Error(reply.message);
  return reply;
}

function inTheWorker(worker: PdfWorker): PdfAssembly {
  const session = worker.ask({ op: "create" });
  let closed = false;
  const step = async (call: (session: number) => WorkerCall, transfer?: Transferable[]) =>
    settled(await worker.ask(call(settled(await session).session!), transfer));
  return {
    async append(source, indices, fileName) {
      const buffer = wholeBuffer(source);
      await step(
        (session) => ({ op: "append", session, source: buffer, indices, fileName }),
        [buffer],
      );
    },
    async save() {
      return new Uint8Array((await step((session) => ({ op: "save", session }))).bytes!);
    },
    close() {
      if (closed) return;
      closed = true;
      void session
        .then(async (reply) => {
          if (reply.ok) await worker.ask({ op: "close", session: reply.session! });
        })
        .finally(() => worker.release());
    },
  };
}

export async function startAssembly(): Promise<PdfAssembly> {
  const worker = holdWorker();
  if (worker) {
    if (await worker.ready) return inTheWorker(worker);
    worker.release();
  }
  return onThePage();
}

/**
 * The page count of a PDF, and its bytes: handed to the worker and back, so the caller must use
 * the returned bytes from then on.
 */
export async function countPagesOf(
  bytes: Uint8Array,
): Promise<{ pageCount: number; bytes: Uint8Array }> {
  const worker = holdWorker();
  try {
    if (!worker || !(await worker.ready)) {
      return { pageCount: await (await pdfEngine()).countPages(bytes), bytes };
    }
    const buffer = wholeBuffer(bytes);
    const reply = settled(await worker.ask({ op: "count", source: buffer }, [buffer]));
    return { pageCount: reply.pageCount!, bytes: new Uint8Array(reply.bytes!) };
  } finally {
    worker?.release();
  }
}

/** The PDF without the pages at `indices`, all else of it kept. Takes `bytes` over. */
export async function removePagesOf(bytes: Uint8Array, indices: number[]): Promise<Uint8Array> {
  const worker = holdWorker();
  try {
    if (!worker || !(await worker.ready)) {
      return (await pdfEngine()).withoutPages(bytes, indices);
    }
    const buffer = wholeBuffer(bytes);
    const reply = settled(await worker.ask({ op: "remove", source: buffer, indices }, [buffer]));
    return new Uint8Array(reply.bytes!);
  } finally {
    worker?.release();
  }
}

// The PDF work that parses whole documents: counting pages, and building a new PDF from pages
// of others (Extract/Concat, Delete). It runs in a Web Worker when the page can start one, so
// the screen stays live while pdf-lib works flat out, and all of it shares one heap; otherwise
// on the page itself. Either way pdf-lib's errors reach the caller with their own messages.

import { wholeBuffer, type WorkerCall, type WorkerReply } from "./pdfWorkerProtocol";
import { countPages, PdfBuilder } from "./pdfEngine";

export interface PdfAssembly {
  /** Copies the pages at `indices` of `source`, in that order, to the end. Takes `source` over. */
  append(source: Uint8Array, indices: number[]): Promise<void>;
  /** The finished document's bytes. */
  save(): Promise<Uint8Array>;
  /** Frees the document; call when done, whether or not the steps worked. Again does nothing. */
  close(): void;
}

function onThePage(): PdfAssembly {
  const output = PdfBuilder.create();
  return {
    async append(source, indices) {
      await (await output).append(source, indices);
    },
    async save() {
      return (await output).save();
    },
    close() {},
  };
}

type Pending = { resolve: (reply: WorkerReply) => void };

/** The one worker of the page, started on first use and kept for the next operations. */
class AssemblyWorker {
  private readonly worker: Worker;
  private readonly pending = new Map<number, Pending>();
  private nextId = 1;
  readonly ready: Promise<boolean>;

  constructor() {
    this.worker = new Worker(new URL("./pdfWorkerMain.ts", import.meta.url));
    this.ready = new Promise((resolve) => {
      this.worker.addEventListener("error", () => {
        resolve(false);
        // A worker that failed to start answers nothing: settle whatever waits on it.
        for (const [id, waiting] of this.pending) {
          this.pending.delete(id);
          waiting.resolve({ id, ok: false, message: "The PDF worker stopped." });
        }
      });
      this.worker.addEventListener("message", (event: MessageEvent<WorkerReply>) => {
        if (event.data.id === 0) return resolve(true);
        const waiting = this.pending.get(event.data.id);
        this.pending.delete(event.data.id);
        waiting?.resolve(event.data);
      });
    });
  }

  ask(request: WorkerCall, transfer: Transferable[] = []): Promise<WorkerReply> {
    const id = this.nextId++;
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
}

let sharedWorker: AssemblyWorker | null | undefined;

function assemblyWorker(): AssemblyWorker | null {
  if (sharedWorker === undefined) {
    try {
      sharedWorker = typeof Worker === "function" ? new AssemblyWorker() : null;
    } catch {
      sharedWorker = null;
    }
  }
  return sharedWorker;
}

function settled(reply: WorkerReply): WorkerReply & { ok: true } {
  if (!reply.ok) throw new Error(reply.message);
  return reply;
}

function inTheWorker(worker: AssemblyWorker): PdfAssembly {
  const session = worker.ask({ op: "create" });
  let closed = false;
  const step = async (call: (session: number) => WorkerCall, transfer?: Transferable[]) =>
    settled(await worker.ask(call(settled(await session).session!), transfer));
  return {
    async append(source, indices) {
      const buffer = wholeBuffer(source);
      await step((session) => ({ op: "append", session, source: buffer, indices }), [buffer]);
    },
    async save() {
      return new Uint8Array((await step((session) => ({ op: "save", session }))).bytes!);
    },
    close() {
      if (closed) return;
      closed = true;
      void session.then((reply) => {
        if (reply.ok) void worker.ask({ op: "close", session: reply.session! });
      });
    },
  };
}

export async function startAssembly(): Promise<PdfAssembly> {
  const worker = assemblyWorker();
  if (worker && (await worker.ready)) return inTheWorker(worker);
  return onThePage();
}

/**
 * The page count of a PDF, and its bytes: handed to the worker and back, so the caller must use
 * the returned bytes from then on.
 */
export async function countPagesOf(
  bytes: Uint8Array,
): Promise<{ pageCount: number; bytes: Uint8Array }> {
  const worker = assemblyWorker();
  if (!worker || !(await worker.ready)) return { pageCount: await countPages(bytes), bytes };
  const buffer = wholeBuffer(bytes);
  const reply = await worker.ask({ op: "count", source: buffer }, [buffer]);
  if (!reply.ok) throw new Error(reply.message);
  return { pageCount: reply.pageCount!, bytes: new Uint8Array(reply.bytes!) };
}

// Shared by the tests: real PDFs made with pdf-lib, a fake host and a state store.

import { PDFDocument } from "@cantoo/pdf-lib";
import { PdfWorkerCore } from "../lib/engine/core";
import type { OperationContext } from "../lib/flows/operationContext";
import type { FileIdentity, PdfFilePayload, PdfFolderPayload, PdfHost } from "../lib/host/pdfHost";
import { initialWorkingSet, type PdfEntry, type WorkingSetState } from "../lib/state/workingSet";
import { makePdf } from "./pdfs";

export { makePdf } from "./pdfs";

/** The page widths of a PDF, i.e. `tag * 100 + n` of each page made by `makePdf`. */
export async function pageTags(bytes: Uint8Array | Blob): Promise<number[]> {
  const data = bytes instanceof Blob ? new Uint8Array(await bytes.arrayBuffer()) : bytes;
  const document = await PDFDocument.load(data);
  return document.getPages().map((page) => page.getWidth());
}

/** A PDF of `makePdf`'s pages and about `megabytes` more, in a stream no page shows. */
export async function bulkyPdf(
  pageCount: number,
  tag: number,
  megabytes: number,
): Promise<Uint8Array> {
  const document = await PDFDocument.load(await makePdf(pageCount, tag));
  const { context } = document;
  context.trailerInfo.Info = context.register(
    context.stream(new Uint8Array(megabytes * 1024 * 1024).fill(32)),
  );
  return document.save();
}

/** The same pages with a classic cross-reference table and no object streams. */
export async function classicPdf(bytes: Uint8Array): Promise<Uint8Array> {
  return (await PDFDocument.load(bytes)).save({ useObjectStreams: false });
}

/** A PDF whose trailer names an encryption dictionary. */
export async function makeEncryptedPdf(): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  document.addPage();
  const { context } = document;
  context.trailerInfo.Encrypt = context.register(
    context.obj({ Filter: "Standard", V: 1, R: 2, O: "x", U: "x", P: -4 }),
  );
  return document.save({ useObjectStreams: false });
}

export function pdfFileOf(bytes: Uint8Array, name: string, type = "application/pdf"): File {
  return new File([bytes as Uint8Array<ArrayBuffer>], name, { type });
}

/** A host over an in-memory file table; failures are plain strings like the bridge's. */
export class FakeHost implements PdfHost {
  readonly files = new Map<string, Uint8Array>();
  readonly calls: string[] = [];
  readonly saved: Uint8Array[] = [];
  readonly failing = new Set<string>();
  saveAnswer = true;
  folder: PdfFolderPayload | null = null;
  listings = new Map<string, PdfFilePayload[]>();
  /** Write sessions not committed or aborted yet. */
  readonly sessions = new Map<string, { path?: string; chunks: Uint8Array[] }>();
  readonly previews = new Set<string>();
  /** Called before each chunk read, with its offset. */
  onRead: (offset: number) => void = () => {};
  private made = 0;

  private async check(call: string): Promise<void> {
    this.calls.push(call);
    if (this.failing.has(call)) {
      throw "Permission denied (os error 13)";
    }
  }

  /** A file's identity: it changes whenever the file's bytes are replaced. */
  identityOf(path: string): FileIdentity {
    const bytes = this.files.get(path);
    if (!bytes) throw "No such file or directory (os error 2)";
    let stamp = identities.get(bytes);
    if (stamp === undefined) identities.set(bytes, (stamp = ++this.made));
    return { ino: stamp, size: bytes.length };
  }

  /** Another program replaces the file: new bytes, so a new identity. */
  replaceOnDisk(path: string, bytes: Uint8Array): void {
    this.files.set(path, bytes);
  }

  /** Refuses as the host does, in its words for the user, when the file is not the one read. */
  private checkIdentity(path: string, expected?: FileIdentity): void {
    const current = this.files.has(path) ? this.identityOf(path) : undefined;
    if (expected && JSON.stringify(current) !== JSON.stringify(expected)) {
      const name = path.split("/").pop();
      throw new Error(
        `${name} changed on disk since it was loaded. Refresh the list and try again.`,
      );
    }
  }

  async readPdfChunk(path: string, offset: number, length: number, expected?: FileIdentity) {
    await this.check(offset === 0 ? `read ${path}` : `read ${path} at ${offset}`);
    this.onRead(offset);
    this.checkIdentity(path, expected);
    const bytes = this.files.get(path);
    if (!bytes) throw "No such file or directory (os error 2)";
    return {
      bytes: bytes.slice(offset, offset + length),
      size: bytes.length,
      identity: this.identityOf(path),
    };
  }

  async readPdfFolder(path: string): Promise<PdfFilePayload[]> {
    await this.check(`list ${path}`);
    const listing = this.listings.get(path);
    if (!listing) {
      throw "No such file or directory (os error 2)";
    }
    return listing;
  }

  async selectPdfFolder(): Promise<PdfFolderPayload | null> {
    await this.check("select");
    return this.folder;
  }

  async beginPdfSave(): Promise<string | null> {
    await this.check("save");
    if (!this.saveAnswer) return null;
    const session = `session ${++this.made}`;
    this.sessions.set(session, { chunks: [] });
    return session;
  }

  async beginPdfOverwrite(path: string, expected?: FileIdentity): Promise<string> {
    await this.check(`overwrite ${path}`);
    this.checkIdentity(path, expected);
    const session = `session ${++this.made}`;
    this.sessions.set(session, { path, chunks: [] });
    return session;
  }

  async appendPdfWrite(session: string, bytes: Uint8Array): Promise<null> {
    const open = this.sessions.get(session);
    if (!open) throw "Unknown write session.";
    open.chunks.push(bytes.slice());
    return null;
  }

  async commitPdfWrite(session: string): Promise<FileIdentity> {
    const open = this.sessions.get(session);
    if (!open) throw "Unknown write session.";
    this.sessions.delete(session);
    const bytes = new Uint8Array(await new Blob(open.chunks as BlobPart[]).arrayBuffer());
    if (open.path === undefined) {
      this.saved.push(bytes);
      return { ino: 0, size: bytes.length };
    }
    this.files.set(open.path, bytes);
    return this.identityOf(open.path);
  }

  async abortPdfWrite(session: string): Promise<null> {
    this.calls.push("abort");
    this.sessions.delete(session);
    return null;
  }

  async deletePdfFile(path: string, expected?: FileIdentity): Promise<null> {
    await this.check(`delete ${path}`);
    this.checkIdentity(path, expected);
    if (!this.files.delete(path)) {
      throw "No such file or directory (os error 2)";
    }
    return null;
  }

  /** Paths under these have no Trash. */
  readonly noTrashUnder: string[] = [];
  /** What went to the Trash, by token: the path it came from and its bytes. */
  readonly trash = new Map<string, { path: string; bytes: Uint8Array }>();

  async canTrashPdfFile(path: string): Promise<boolean> {
    await this.check(`can trash ${path}`);
    return !this.noTrashUnder.some((prefix) => path.startsWith(prefix));
  }

  private async toTrash(path: string, expected: FileIdentity | undefined, keep: boolean) {
    this.checkIdentity(path, expected);
    const bytes = this.files.get(path);
    if (!bytes) throw "No such file or directory (os error 2)";
    if (this.noTrashUnder.some((prefix) => path.startsWith(prefix))) {
      throw new Error(
        `${path.split("/").pop()} cannot be moved to the Trash: its disk has none. Nothing was deleted.`,
      );
    }
    if (!keep) this.files.delete(path);
    const token = `trashed ${++this.made}`;
    this.trash.set(token, { path, bytes });
    return token;
  }

  async trashPdfFile(path: string, expected?: FileIdentity): Promise<string> {
    await this.check(`trash ${path}`);
    return this.toTrash(path, expected, false);
  }

  async trashPdfCopy(path: string, expected?: FileIdentity): Promise<string> {
    await this.check(`trash copy ${path}`);
    return this.toTrash(path, expected, true);
  }

  async restoreTrashedPdf(token: string, written?: FileIdentity): Promise<FileIdentity> {
    const trashed = this.trash.get(token);
    await this.check(`restore ${trashed?.path}`);
    if (!trashed) throw new Error("The deleted file can no longer be put back.");
    this.trash.delete(token);
    const current = this.files.has(trashed.path) ? this.identityOf(trashed.path) : undefined;
    if (JSON.stringify(current) !== JSON.stringify(written)) {
      const name = trashed.path.split("/").pop();
      throw new Error(
        `${name} changed on disk since it was deleted, so it was not put back. The old version is in the Trash.`,
      );
    }
    this.files.set(trashed.path, trashed.bytes);
    return this.identityOf(trashed.path);
  }

  async savedPdfTarget(session: string) {
    await this.check(`target ${session}`);
    return { name: "joined.pdf", folder: "/out" };
  }

  async showSavedPdf(session: string): Promise<null> {
    await this.check(`show ${session}`);
    return null;
  }

  async openSavedPdf(session: string): Promise<null> {
    await this.check(`open ${session}`);
    return null;
  }

  async previewPdfFile(path: string, expected: FileIdentity): Promise<string> {
    this.checkIdentity(path, expected);
    const url = `palvix-pdf://preview/${++this.made}`;
    this.previews.add(url);
    return url;
  }

  async releasePdfPreview(url: string): Promise<null> {
    this.previews.delete(url);
    return null;
  }

  /** What the engine's failures left in the log. */
  readonly logged: string[] = [];

  async logEngineFailure(file: string, text: string): Promise<null> {
    this.logged.push(`${file}: ${text}`);
    return null;
  }
}

const identities = new WeakMap<Uint8Array, number>();

/** Holds the state like the page does and applies every update to the state current then. */
export class Store implements OperationContext {
  state: WorkingSetState;
  readonly inputs = new Map<string, string>();

  constructor(
    readonly host: FakeHost = new FakeHost(),
    initial: Partial<WorkingSetState> = {},
  ) {
    this.state = { ...initialWorkingSet, ...initial };
  }

  update = (change: (state: WorkingSetState) => WorkingSetState): void => {
    this.state = change(this.state);
  };

  pageInputText = (entryId: string): string | undefined => this.inputs.get(entryId);

  askPassword?: OperationContext["askPassword"];

  entry(name: string): PdfEntry {
    const found = this.state.entries.find((entry) => entry.name === name);
    if (!found) {
      throw new Error(`no entry ${name}`);
    }
    return found;
  }

  names(): string[] {
    return this.state.entries.map((entry) => entry.name);
  }
}

/** A folder entry as listed, not loaded yet. */
export function listedEntry(name: string, path: string, size = 1000): PdfEntry {
  return {
    id: crypto.randomUUID(),
    name,
    path,
    size,
    checked: true,
    pageCount: 0,
    selectedPages: "",
  };
}

/** A dropped entry with its bytes, already parsed. */
export function droppedEntry(name: string, bytes: Uint8Array, pageCount: number): PdfEntry {
  return {
    id: crypto.randomUUID(),
    name,
    size: bytes.byteLength,
    file: pdfFileOf(bytes, name),
    checked: true,
    pageCount,
    selectedPages: `1-${pageCount}`,
  };
}

/** Puts `bytes` into `core` as its source and parses it; the answer is its page count. */
async function parseIn(core: PdfWorkerCore, bytes: Uint8Array): Promise<number> {
  const buffer = bytes.slice().buffer as ArrayBuffer;
  const { pageCount } = await core.handle({
    op: "fill",
    name: "source.pdf",
    size: bytes.length,
    at: 0,
    buffer,
    offset: 0,
    length: bytes.length,
    last: true,
  });
  return pageCount!;
}

/** Every chunk the output has ready, taken as the page takes them. */
async function pullAll(core: PdfWorkerCore, session: number, into: Uint8Array[]): Promise<void> {
  for (;;) {
    const { bytes } = await core.handle({ op: "pull", session });
    if (!bytes) return;
    into.push(new Uint8Array(bytes).slice());
  }
}

function joined(chunks: Uint8Array[]): Uint8Array {
  const bytes = new Uint8Array(chunks.reduce((total, chunk) => total + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

/** The page count of `bytes` as the PDF worker finds it. */
export async function countPages(bytes: Uint8Array): Promise<number> {
  return parseIn(new PdfWorkerCore("page"), bytes);
}

/** Extract/Concat's output as the PDF worker streams it, one source after another. */
export class PdfBuilder {
  private readonly chunks: Uint8Array[] = [];

  private constructor(
    private readonly core: PdfWorkerCore,
    private readonly session: number,
  ) {}

  static async create(): Promise<PdfBuilder> {
    const core = new PdfWorkerCore("page");
    return new PdfBuilder(core, (await core.handle({ op: "begin" })).session!);
  }

  async append(source: Uint8Array, indices: number[], name: string): Promise<void> {
    await parseIn(this.core, source);
    await this.core.handle({ op: "copy", session: this.session, indices, name });
    await pullAll(this.core, this.session, this.chunks);
  }

  async save(): Promise<Uint8Array> {
    await this.core.handle({ op: "finish", session: this.session });
    await pullAll(this.core, this.session, this.chunks);
    return joined(this.chunks);
  }
}

/** Delete's rewrite of `bytes` without the pages at `indices`, as the PDF worker writes it. */
export async function withoutPages(bytes: Uint8Array, indices: number[]): Promise<Uint8Array> {
  const core = new PdfWorkerCore("page");
  await parseIn(core, bytes);
  const { session } = await core.handle({ op: "begin" });
  await core.handle({ op: "remove", session: session!, indices, name: "source.pdf" });
  const chunks: Uint8Array[] = [];
  await pullAll(core, session!, chunks);
  return joined(chunks);
}

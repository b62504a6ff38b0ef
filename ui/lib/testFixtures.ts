// Shared by the tests: real PDFs made with pdf-lib, a fake host and a state store.

import { PDFDocument } from "pdf-lib";
import type { OperationContext } from "./operationContext";
import type {
  FileIdentity,
  PdfFilePayload,
  PdfFolderPayload,
  PdfFileRead,
  PdfHost,
} from "./pdfHost";
import { initialWorkingSet, type PdfEntry, type WorkingSetState } from "./workingSet";

/** A PDF whose page n is `tag * 100 + n` points wide, so tests can tell pages apart. */
export async function makePdf(pageCount: number, tag = 1): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  for (let n = 1; n <= pageCount; n++) {
    document.addPage([tag * 100 + n, 400]);
  }
  return document.save({ addDefaultPage: false });
}

/** The page widths of a PDF, i.e. `tag * 100 + n` of each page made by `makePdf`. */
export async function pageTags(bytes: Uint8Array | Blob): Promise<number[]> {
  const data = bytes instanceof Blob ? new Uint8Array(await bytes.arrayBuffer()) : bytes;
  const document = await PDFDocument.load(data);
  return document.getPages().map((page) => page.getWidth());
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
  /** Each file's inode: a write through `files.set` by another program keeps it stale. */
  private readonly inodes = new Map<string, number>();
  private nextInode = 1;
  readonly calls: string[] = [];
  readonly saved: Uint8Array[] = [];
  readonly failing = new Set<string>();
  saveAnswer = true;
  folder: PdfFolderPayload | null = null;
  listings = new Map<string, PdfFilePayload[]>();

  private async check(call: string): Promise<void> {
    this.calls.push(call);
    if (this.failing.has(call)) {
      throw "Permission denied (os error 13)";
    }
  }

  /** Another program replaces the file: a new inode, as a rename over it gives. */
  replaceOnDisk(path: string, bytes: Uint8Array): void {
    this.files.set(path, bytes);
    this.inodes.set(path, this.nextInode++);
  }

  private identityOf(path: string): FileIdentity {
    if (!this.inodes.has(path)) {
      this.inodes.set(path, this.nextInode++);
    }
    const size = String(this.files.get(path)?.byteLength ?? 0);
    return { dev: "1", ino: String(this.inodes.get(path)), size, mtimeNs: "0" };
  }

  private ensureUnchanged(path: string, expected?: FileIdentity): void {
    const current = this.files.has(path) ? this.identityOf(path) : undefined;
    if (expected && JSON.stringify(current) !== JSON.stringify(expected)) {
      const name = path.split("/").pop();
      throw new Error(
        `${name} changed on disk since it was loaded. Refresh the list and try again.`,
      );
    }
  }

  async readPdfFile(path: string): Promise<PdfFileRead> {
    await this.check(`read ${path}`);
    const bytes = this.files.get(path);
    if (!bytes) {
      throw "No such file or directory (os error 2)";
    }
    return { bytes, identity: this.identityOf(path) };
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

  async savePdfFile(bytes: Uint8Array): Promise<boolean> {
    await this.check("save");
    if (this.saveAnswer) {
      this.saved.push(bytes);
    }
    return this.saveAnswer;
  }

  async deletePdfFile(path: string, expected?: FileIdentity): Promise<null> {
    await this.check(`delete ${path}`);
    this.ensureUnchanged(path, expected);
    this.inodes.delete(path);
    if (!this.files.delete(path)) {
      throw "No such file or directory (os error 2)";
    }
    return null;
  }

  async overwritePdfFile(
    path: string,
    bytes: Uint8Array,
    expected?: FileIdentity,
  ): Promise<FileIdentity> {
    await this.check(`overwrite ${path}`);
    this.ensureUnchanged(path, expected);
    this.replaceOnDisk(path, bytes);
    return this.identityOf(path);
  }
}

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

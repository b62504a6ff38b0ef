// The PDF work that parses whole documents, behind the worker's messages: one source buffer,
// reused from one source to the next so that memory stays at the largest source, the parsed
// source of the moment, and the outputs being written from it.

import { PDFName, type PDFDocument } from "@cantoo/pdf-lib";
import { canKeep, keepEncryption, type Encryption } from "./encryption";
import { engineWorkOn, readableEngineFailure } from "./failure";
import { loadPdf, type Pace } from "./loadPdf";
import { emptyUndecodableContents } from "./undecodableContent";
import { parsePageSelection } from "./pageSelection";
import type { CopyStep, WorkerCall } from "./protocol";
import { LARGEST_PDF_BYTES, tooLargeMessage } from "./sizeLimit";
import { PdfStreamWriter } from "./streamWriter";
import { ConcatenatedStructure } from "./structure/concatenation";
import { removePages } from "./structure/pageRemoval";

/** What a request yields: the reply's fields and the buffers to hand over with it. */
export interface CoreResult {
  session?: number;
  pageCount?: number;
  bytes?: ArrayBuffer;
  pending?: boolean;
  copyFailure?: string;
  encrypted?: boolean;
  transfer?: Transferable[];
}

// Reading the browser's own File objects a slice at a time keeps their copies small.
const FILE_SLICE = 8 * 1024 * 1024;

/**
 * An output being written: pages streamed out as they are copied, or, once a source was
 * rewritten into it, that whole source.
 */
interface Output {
  writer: PdfStreamWriter;
  /** The outline, destinations and page labels the copied pages bring along. */
  structure: ConcatenatedStructure;
  rewrite: boolean;
}

export class PdfWorkerCore {
  private buffer = new Uint8Array(0);
  private size = 0;
  private received = 0;
  private source: PDFDocument | null = null;
  /** How the open source's file was encrypted, if it was. */
  private encryption: Encryption | undefined;
  private readonly outputs = new Map<number, Output>();
  private nextSession = 1;

  constructor(private readonly pace: Pace) {}

  async handle(call: WorkerCall): Promise<CoreResult> {
    switch (call.op) {
      case "fill": {
        if (call.at === 0) this.prepare(call.name, call.size, call.capacity);
        if (call.at + call.length > this.size) throw new Error("The PDF bytes overran their size.");
        this.buffer.set(new Uint8Array(call.buffer, call.offset, call.length), call.at);
        this.received += call.length;
        const handedBack = { bytes: call.buffer, transfer: [call.buffer] };
        if (!call.last) return handedBack;
        return {
          ...handedBack,
          ...(await this.parseAndCopy(call.name, call.copy, call.password)),
        };
      }
      case "read":
        await this.read(call.name, call.file, call.capacity);
        return this.parseAndCopy(call.name, call.copy, call.password);
      case "begin": {
        const session = this.nextSession++;
        const writer = await PdfStreamWriter.create();
        this.outputs.set(session, {
          writer,
          structure: new ConcatenatedStructure(writer.document.context),
          rewrite: false,
        });
        return { session };
      }
      case "copy":
        return this.copy(call);
      case "remove":
        this.remove(call);
        return {};
      case "pull": {
        const { writer } = this.output(call.session);
        if (call.spare) writer.recycle(call.spare);
        const chunk = writer.nextChunk();
        if (!chunk) return {};
        const bytes = chunk.buffer as ArrayBuffer;
        return { bytes, transfer: [bytes] };
      }
      case "finish": {
        const { writer, structure, rewrite } = this.output(call.session);
        if (rewrite) return {};
        const catalog = writer.document.catalog;
        for (const [key, value] of Object.entries(structure.finish())) {
          catalog.set(PDFName.of(key), value);
        }
        writer.finish();
        return {};
      }
      case "close":
        this.outputs.delete(call.session);
        return {};
      case "release":
        this.source = null;
        this.encryption = undefined;
        this.buffer = new Uint8Array(0);
        this.size = this.received = 0;
        return {};
    }
  }

  private async parseAndCopy(
    name: string,
    step?: CopyStep,
    password?: string,
  ): Promise<CoreResult> {
    const pageCount = await this.parse(name, password);
    const opened = { pageCount, ...(this.encryption && { encrypted: true }) };
    if (!step) return opened;
    let indices = step.indices;
    try {
      indices ??= parsePageSelection(step.selection ?? "", pageCount);
    } catch (failure) {
      // The source was read all the same: the page learns its page count with the failure.
      return { ...opened, copyFailure: (failure as Error).message };
    }
    return { ...opened, ...this.copy({ session: step.session, indices, name }) };
  }

  /**
   * Copies the chosen pages of the open source into an output, with the bookmarks, links,
   * named destinations, page labels and form fields that travel with them, under an outline
   * entry `name`.
   */
  private copy({
    session,
    indices,
    name,
  }: {
    session: number;
    indices: number[];
    name: string;
  }): CoreResult {
    const source = this.source;
    if (!source) throw new Error("No PDF is open to copy pages from.");
    const { writer, structure } = this.output(session);
    return engineFailureIn(name, () => {
      const pages = source.getPages();
      emptyUndecodableContents(
        source.context,
        indices.map((index) => pages[index].node),
      );
      // Read before the copy: preparing cuts the chosen pages' ties to the others.
      const prepared = structure.prepareSource(source, indices);
      const copied = writer.addPages(source, indices, prepared.held);
      structure.addSource(prepared, copied, name);
      return { pending: writer.prepareChunks() };
    });
  }

  /**
   * Makes the output the open source itself without the pages at `indices`, written whole as
   * it is pulled: the parsed source is never saved into one buffer.
   */
  private remove(call: { session: number; indices: number[]; name: string }): void {
    const source = this.source;
    if (!source) throw new Error("No PDF is open to remove pages from.");
    const output = this.output(call.session);
    const encryption = this.encryption;
    // A file is never written back with less protection than it had.
    if (encryption && !canKeep(encryption)) {
      throw new Error(
        encryption.algorithm
          ? `Delete needs the user password of ${call.name}, not its owner password; select the file again and open it with the user password.`
          : `${call.name} is encrypted in a way Palvix cannot write back, so its pages were not deleted; use Extract/Concat to write the pages to keep into a new file.`,
      );
    }
    engineFailureIn(call.name, () => {
      removePages(source, call.indices);
      emptyUndecodableContents(
        source.context,
        source.getPages().map((page) => page.node),
      );
      if (encryption) keepEncryption(source, encryption);
    });
    output.writer = PdfStreamWriter.rewriting(source);
    output.writer.finish();
    output.rewrite = true;
    // The parsed source no longer matches its bytes: it is not used again.
    this.source = null;
  }

  private output(session: number): Output {
    const output = this.outputs.get(session);
    if (!output) throw new Error("Unknown PDF output.");
    return output;
  }

  /** Makes room for a source of `size` bytes; the parsed source before it is let go. */
  private prepare(name: string, size: number, capacity = 0): void {
    if (size > LARGEST_PDF_BYTES) throw new Error(tooLargeMessage(name, size));
    // Pages still to be written read from the buffer: they are written out first. The page
    // sends a next file ahead of the last one's chunks only when that file is small.
    for (const { writer } of this.outputs.values()) writer.writeOutSource();
    this.source = null;
    this.encryption = undefined;
    this.size = size;
    this.received = 0;
    if (this.buffer.length < size) {
      this.buffer = new Uint8Array(0); // gone before the larger one comes
      try {
        this.buffer = new Uint8Array(Math.min(LARGEST_PDF_BYTES, Math.max(size, capacity)));
      } catch {
        throw new Error(tooLargeMessage(name, size));
      }
    }
  }

  private async read(name: string, file: Blob, capacity?: number): Promise<void> {
    this.prepare(name, file.size, capacity);
    for (let at = 0; at < file.size; at += FILE_SLICE) {
      const slice = new Uint8Array(await file.slice(at, at + FILE_SLICE).arrayBuffer());
      if (at + slice.length > this.size) throw new Error(`${name} changed while it was read.`);
      this.buffer.set(slice, at);
      this.received += slice.length;
    }
  }

  private async parse(name: string, password?: string): Promise<number> {
    if (this.received !== this.size) throw new Error(`Unable to load ${name}.`);
    const bytes = this.buffer.subarray(0, this.size);
    const { document, encryption } = await engineWorkOn(name, loadPdf(bytes, this.pace, password));
    const pageCount = engineFailureIn(name, () => document.getPageCount());
    this.source = document;
    this.encryption = encryption;
    return pageCount;
  }
}

/** Runs engine work on `name`'s pages; a failure comes out in words for people. */
function engineFailureIn<T>(name: string, work: () => T): T {
  try {
    return work();
  } catch (failure) {
    throw readableEngineFailure(failure, name);
  }
}

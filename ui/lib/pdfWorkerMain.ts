// The PDF worker: counts pages, holds the documents being assembled, and answers the page's
// requests one at a time, in the order they come.

import { wholeBuffer, type WorkerReply, type WorkerRequest } from "./pdfWorkerProtocol";
import { loadPdf, PdfBuilder, withoutPages } from "./pdfEngine";

const scope = self as unknown as {
  postMessage(reply: WorkerReply, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
};

const documents = new Map<number, PdfBuilder>();
let nextSession = 1;
let queue: Promise<void> = Promise.resolve();

function documentOf(session: number): PdfBuilder {
  const document = documents.get(session);
  if (!document) throw new Error("Unknown PDF session.");
  return document;
}

async function answer(request: WorkerRequest): Promise<void> {
  try {
    switch (request.op) {
      case "count": {
        // The parsed document holds copies, so the bytes can go back to the page.
        const pageCount = (await loadPdf(new Uint8Array(request.source), "worker")).getPageCount();
        return scope.postMessage({ id: request.id, ok: true, pageCount, bytes: request.source }, [
          request.source,
        ]);
      }
      case "create": {
        const session = nextSession++;
        documents.set(session, await PdfBuilder.create("worker"));
        return scope.postMessage({ id: request.id, ok: true, session });
      }
      case "append":
        await documentOf(request.session).append(
          new Uint8Array(request.source),
          request.indices,
          request.fileName,
        );
        return scope.postMessage({ id: request.id, ok: true });
      case "remove": {
        const bytes = await withoutPages(new Uint8Array(request.source), request.indices, "worker");
        const buffer = wholeBuffer(bytes);
        return scope.postMessage({ id: request.id, ok: true, bytes: buffer }, [buffer]);
      }
      case "save": {
        const bytes = await documentOf(request.session).save();
        const buffer = wholeBuffer(bytes);
        return scope.postMessage({ id: request.id, ok: true, bytes: buffer }, [buffer]);
      }
      case "close":
        documents.delete(request.session);
        return scope.postMessage({ id: request.id, ok: true });
    }
  } catch (failure) {
    const message = failure instanceof Error ? failure.message : String(failure);
    scope.postMessage({ id: request.id, ok: false, message });
  }
}

scope.onmessage = (event) => {
  queue = queue.then(() => answer(event.data));
};
scope.postMessage({ id: 0, ok: true });

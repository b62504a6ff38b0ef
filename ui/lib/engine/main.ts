// The PDF worker: answers the page's requests one at a time, in the order they come.

import { PdfWorkerCore } from "./core";
import { EngineFailure, PasswordRequired } from "./failure";
import type { WorkerReply, WorkerRequest } from "./protocol";

const scope = self as unknown as {
  postMessage(reply: WorkerReply, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
};

const core = new PdfWorkerCore("worker");
let queue: Promise<void> = Promise.resolve();

async function answer(request: WorkerRequest): Promise<void> {
  try {
    const { transfer, ...result } = await core.handle(request);
    scope.postMessage({ id: request.id, ok: true, ...result }, transfer ?? []);
  } catch (failure) {
    const message = failure instanceof Error ? failure.message : String(failure);
    scope.postMessage({
      id: request.id,
      ok: false,
      message,
      ...(failure instanceof PasswordRequired && {
        password: { file: failure.fileName, wrong: failure.wrong },
      }),
      ...(failure instanceof EngineFailure && { detail: failure.detail }),
    });
  }
}

scope.onmessage = (event) => {
  queue = queue.then(() => answer(event.data));
};
scope.postMessage({ id: 0, ok: true });

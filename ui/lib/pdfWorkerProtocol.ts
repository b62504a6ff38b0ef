// What the page and the PDF worker say to each other. Each request carries an id that its
// reply repeats; the worker's first message, id 0, says it has started.

export type WorkerRequest =
  | { id: number; op: "count"; source: ArrayBuffer }
  | { id: number; op: "create" }
  | {
      id: number;
      op: "append";
      session: number;
      source: ArrayBuffer;
      indices: number[];
      fileName: string;
    }
  | { id: number; op: "remove"; source: ArrayBuffer; indices: number[] }
  | { id: number; op: "save"; session: number }
  | { id: number; op: "close"; session: number };

/** A request before the page numbers it. */
export type WorkerCall = WorkerRequest extends infer R
  ? R extends WorkerRequest
    ? Omit<R, "id">
    : never
  : never;

export type WorkerReply =
  | { id: number; ok: true; session?: number; pageCount?: number; bytes?: ArrayBuffer }
  | { id: number; ok: false; message: string };

/** The bytes' buffer when they fill it, else a copy: handing it over detaches no other view. */
export function wholeBuffer(bytes: Uint8Array): ArrayBuffer {
  if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength) {
    return bytes.buffer as ArrayBuffer;
  }
  return bytes.slice().buffer as ArrayBuffer;
}

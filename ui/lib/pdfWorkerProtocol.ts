// What the page and the PDF worker say to each other. Each request carries an id that its
// reply repeats; the worker's first message, id 0, says it has started. Requests are answered
// one at a time, in the order they come.
//
// A source document enters the worker's one source buffer, either pushed by the page ("receive"
// then "fill"s, for files the host reads) or read by the worker itself ("read", for the
// browser's own File objects), and is then parsed ("parse"). An output ("begin") takes the
// chosen pages of the parsed source ("copy"), and its bytes leave in chunks ("pull"), all of
// them before the next source replaces this one; "finish" adds the end of the file. "remove"
// instead makes the output the parsed source itself without the given pages, whole.
//
// Buffers go back and forth instead of being copied: a "fill" hands its buffer back in the
// reply, and a "pull" may hand back the buffer of a chunk taken before. Neither heap then fills
// with spent copies, which its garbage collector would let grow to the size of the source.

export type WorkerRequest = { id: number } & WorkerCall;

export type WorkerCall =
  | { op: "receive"; name: string; size: number; capacity?: number }
  | { op: "fill"; at: number; buffer: ArrayBuffer; offset: number; length: number }
  | { op: "read"; name: string; file: Blob; capacity?: number }
  | { op: "parse"; name: string }
  | { op: "begin" }
  | { op: "copy"; session: number; indices: number[]; name: string }
  | { op: "remove"; session: number; indices: number[] }
  | { op: "pull"; session: number; spare?: ArrayBuffer }
  | { op: "finish"; session: number }
  | { op: "close"; session: number }
  | { op: "release" };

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

// What the page and the PDF worker say to each other. Each request carries an id that its
// reply repeats; the worker's first message, id 0, says it has started. Requests are answered
// one at a time, in the order they come.
//
// A source document enters the worker's one source buffer, either pushed by the page in chunks
// ("fill", for files the host reads; the last one has `last` set) or read by the worker itself
// ("read", for the browser's own File objects), and is parsed once it is all there. An output
// ("begin") takes the chosen pages of the parsed source, in the same request when they are known
// ahead (`copy`) or later ("copy"), and its bytes leave in chunks ("pull"), all of them before
// the next source replaces this one; "finish" adds the end of the file. A reply says whether
// chunks wait (`pending`), so a small source costs one request. "remove" instead makes the
// output the parsed source itself without the given pages, whole.
//
// Buffers go back and forth instead of being copied: a "fill" hands its buffer back in the
// reply, and a "pull" may hand back the buffer of a chunk taken before. Neither heap then fills
// with spent copies, which its garbage collector would let grow to the size of the source.

/** Pages of the source being parsed to copy into an output: by index, or as selection text. */
export interface CopyStep {
  session: number;
  indices?: number[];
  selection?: string;
}

export type WorkerRequest = { id: number } & WorkerCall;

export type WorkerCall =
  | {
      op: "fill";
      name: string;
      size: number;
      capacity?: number;
      at: number;
      buffer: ArrayBuffer;
      offset: number;
      length: number;
      last: boolean;
      copy?: CopyStep;
      /** For an encrypted file: the password the user typed for it. */
      password?: string;
    }
  | {
      op: "read";
      name: string;
      file: Blob;
      capacity?: number;
      copy?: CopyStep;
      password?: string;
    }
  | { op: "begin" }
  | { op: "copy"; session: number; indices: number[]; name: string }
  | { op: "remove"; session: number; indices: number[]; name: string }
  | { op: "pull"; session: number; spare?: ArrayBuffer }
  | { op: "finish"; session: number }
  | { op: "close"; session: number }
  | { op: "release" };

export type WorkerReply =
  | {
      id: number;
      ok: true;
      session?: number;
      pageCount?: number;
      bytes?: ArrayBuffer;
      pending?: boolean;
      /** The selection sent with `copy` did not fit the source's pages: its message. */
      copyFailure?: string;
      /** The source just parsed was encrypted. */
      encrypted?: boolean;
    }
  | {
      id: number;
      ok: false;
      message: string;
      /** The file needs a password: none was given, or the one given was wrong. */
      password?: { file: string; wrong: boolean };
      /** The engine's own text, for the log. */
      detail?: string;
    };

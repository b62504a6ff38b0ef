// The page interface library: the one way the page reaches the host. It talks only to the
// internals object that the host's injected scripts define.

export type InvokeArgs = Record<string, unknown> | ArrayBuffer | Uint8Array | number[];

export interface InvokeOptions {
  headers?: Record<string, string>;
}

interface Internals {
  invoke(cmd: string, payload?: unknown, options?: InvokeOptions): Promise<unknown>;
  transformCallback(callback: (data: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

function internals(): Internals {
  const found = (globalThis as { __PALVIX_INTERNALS__?: Internals }).__PALVIX_INTERNALS__;
  if (!found) throw new Error("Palvix host bridge is not available");
  return found;
}

// Resolves with the command's answer; rejects with the host's error value (a plain string).
export function invoke<T>(cmd: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  return internals().invoke(cmd, args, options) as Promise<T>;
}

type ChannelMessage<T> = { index: number; message: T } | { index: number; end: true };

// Host-to-page message stream. Messages reach the handler strictly in index order.
export class Channel<T = unknown> {
  readonly id: number;
  #handler: (message: T) => void;
  #next = 0;
  #held = new Map<number, T>();
  #endIndex: number | null = null;

  constructor(onmessage?: (message: T) => void) {
    this.#handler = onmessage ?? (() => {});
    this.id = internals().transformCallback((data) => this.#receive(data as ChannelMessage<T>));
  }

  set onmessage(handler: (message: T) => void) {
    this.#handler = handler;
  }

  get onmessage(): (message: T) => void {
    return this.#handler;
  }

  #receive(data: ChannelMessage<T>) {
    if ("end" in data) {
      this.#endIndex = data.index;
    } else {
      this.#held.set(data.index, data.message);
    }
    while (this.#held.has(this.#next)) {
      const message = this.#held.get(this.#next) as T;
      this.#held.delete(this.#next);
      this.#next += 1;
      this.#handler(message);
    }
    if (this.#endIndex !== null && this.#next === this.#endIndex) {
      internals().unregisterCallback(this.id);
    }
  }

  __palvixToIpc(): string {
    return `__CHANNEL__:${this.id}`;
  }

  toJSON(): string {
    return this.__palvixToIpc();
  }
}

// A host-side object named by a resource id.
export class Resource {
  readonly rid: number;

  constructor(rid: number) {
    this.rid = rid;
  }

  close(): Promise<void> {
    return invoke<void>("plugin:resources|close", { rid: this.rid });
  }
}

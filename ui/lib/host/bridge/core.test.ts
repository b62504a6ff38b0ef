import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Channel, invoke } from "./core";

// A stand-in for the internals object the host's page scripts define.
function fakeInternals() {
  const callbacks = new Map<number, (data: unknown) => void>();
  let next = 1;
  return {
    callbacks,
    invoke: vi.fn(async () => "answer"),
    transformCallback(callback: (data: unknown) => void) {
      const id = next++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id: number) {
      callbacks.delete(id);
    },
  };
}

describe("page interface library", () => {
  let internals: ReturnType<typeof fakeInternals>;
  beforeEach(() => {
    internals = fakeInternals();
    (globalThis as Record<string, unknown>).__PALVIX_INTERNALS__ = internals;
  });
  afterEach(() => {
    delete (globalThis as Record<string, unknown>).__PALVIX_INTERNALS__;
  });

  it("invoke passes the command, arguments and options through", async () => {
    await expect(invoke("greet", { name: "x" }, { headers: { a: "b" } })).resolves.toBe("answer");
    expect(internals.invoke).toHaveBeenCalledWith("greet", { name: "x" }, { headers: { a: "b" } });
    await invoke("select_pdf_folder");
    expect(internals.invoke).toHaveBeenLastCalledWith("select_pdf_folder", {}, undefined);
  });

  it("a channel hands messages on in index order and unregisters after the end marker", () => {
    const seen: unknown[] = [];
    const channel = new Channel<string>((m) => seen.push(m));
    const deliver = internals.callbacks.get(channel.id)!;
    deliver({ index: 0, message: "zero" });
    deliver({ index: 2, message: "two" });
    expect(seen).toEqual(["zero"]);
    deliver({ index: 3, end: true });
    expect(internals.callbacks.has(channel.id)).toBe(true);
    deliver({ index: 1, message: "one" });
    expect(seen).toEqual(["zero", "one", "two"]);
    expect(internals.callbacks.has(channel.id)).toBe(false);
  });

  it("a channel serialises to its callback id", () => {
    const channel = new Channel();
    expect(channel.__palvixToIpc()).toBe(`__CHANNEL__:${channel.id}`);
    expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":"__CHANNEL__:${channel.id}"}`);
  });
});

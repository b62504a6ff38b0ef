import { afterEach, expect, it } from "vitest";
import { bridgeUpdateClient } from "./bridgeUpdateClient";

type Sent = { cmd: string; args: unknown };

/** Stands in for the host's injected internals: answers by command name, keeps what was sent. */
function fakeInternals(answers: Record<string, unknown>) {
  const sent: Sent[] = [];
  const callbacks = new Map<number, (data: unknown) => void>();
  let nextId = 1;
  (globalThis as Record<string, unknown>).__PALVIX_INTERNALS__ = {
    async invoke(cmd: string, args: unknown) {
      // What actually travels is the JSON text of the arguments.
      sent.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      return answers[cmd];
    },
    transformCallback(callback: (data: unknown) => void) {
      callbacks.set(nextId, callback);
      return nextId++;
    },
    unregisterCallback(id: number) {
      callbacks.delete(id);
    },
  };
  return { sent, callbacks };
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__PALVIX_INTERNALS__;
});

it("checks with no options, installs by resource id with a channel, then restarts", async () => {
  const { sent, callbacks } = fakeInternals({
    "plugin:updater|check": {
      rid: 7,
      currentVersion: "0.1.0",
      version: "0.2.0",
      date: null,
      body: "notes",
      rawJson: {},
    },
    "plugin:updater|download_and_install": null,
    "plugin:process|restart": null,
  });
  const update = await bridgeUpdateClient.check();
  expect(update?.version).toBe("0.2.0");
  const events: unknown[] = [];
  await update!.downloadAndInstall((event) => events.push(event));
  // Progress messages reach the panel.
  for (const callback of callbacks.values()) {
    callback({ index: 0, message: { event: "Started", data: { contentLength: 10 } } });
    callback({ index: 1, message: { event: "Progress", data: { chunkLength: 10 } } });
    callback({ index: 2, end: true });
  }
  expect(events).toEqual([
    { event: "Started", data: { contentLength: 10 } },
    { event: "Progress", data: { chunkLength: 10 } },
  ]);
  await bridgeUpdateClient.relaunch();

  const { onEvent } = sent[1].args as { onEvent: string };
  expect(onEvent).toMatch(/^__CHANNEL__:\d+$/);
  expect(sent).toEqual([
    { cmd: "plugin:updater|check", args: {} },
    { cmd: "plugin:updater|download_and_install", args: { rid: 7, onEvent } },
    { cmd: "plugin:process|restart", args: {} },
  ]);
});

it("reports no update when the host answers null", async () => {
  fakeInternals({ "plugin:updater|check": null });
  expect(await bridgeUpdateClient.check()).toBeNull();
});

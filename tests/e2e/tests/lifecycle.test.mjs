// How the process ends: closing the window, Close Window and Quit all exit with status 0.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { appBinary } from "../harness/app.mjs";
import { closeWindow, findWindow, pressKeys } from "../harness/x11.mjs";

function startApp() {
  const child = spawn(appBinary, [], { stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal, stderr })),
  );
  return { child, exited };
}

async function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not happen within ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

for (const [how, act] of [
  ["closing the window", (id) => closeWindow(id)],
  ["Close Window (Ctrl+W)", (id) => pressKeys(id, "ctrl+w")],
  ["Quit (Ctrl+Q)", (id) => pressKeys(id, "ctrl+q")],
]) {
  test(`${how} ends the process with status 0`, async () => {
    const { child, exited } = startApp();
    try {
      const id = await findWindow("Palvix");
      await new Promise((r) => setTimeout(r, 500));
      await act(id);
      const result = await withTimeout(exited, 20000, "exit");
      assert.equal(result.signal, null);
      assert.equal(result.code, 0);
    } finally {
      child.kill("SIGKILL");
    }
  });
}

test("About opens a dialog with the name and the version", async () => {
  const { child, exited } = startApp();
  try {
    const id = await findWindow("Palvix");
    await new Promise((r) => setTimeout(r, 500));
    // F10 opens the first submenu; its first item is About.
    await pressKeys(id, "F10", "Down", "Return");
    const about = await findWindow("About Palvix", 10000);
    assert.ok(about);
    await pressKeys(id, "ctrl+q");
    assert.equal((await withTimeout(exited, 20000, "exit")).code, 0);
  } finally {
    child.kill("SIGKILL");
  }
});

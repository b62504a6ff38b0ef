// The X side of the real window: find it, measure it, press keys, close it like a user.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";

const run = promisify(execFile);
const closeWindowScript = fileURLToPath(new URL("./close_window.py", import.meta.url));
const readClipboardScript = fileURLToPath(new URL("./read_clipboard.py", import.meta.url));

// The visible top-level window with this exact title (waits until it exists).
export async function findWindow(title, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const { stdout } = await run("xdotool", [
      "search",
      "--onlyvisible",
      "--name",
      `^${title}$`,
    ]).catch(() => ({ stdout: "" }));
    const ids = stdout.split("\n").filter(Boolean);
    for (const id of ids) {
      const geometry = await windowGeometry(id);
      if (geometry.width > 100) return id;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`no visible window titled ${title}`);
}

export async function windowGeometry(id) {
  const { stdout } = await run("xdotool", ["getwindowgeometry", "--shell", id]);
  const value = (key) => Number(stdout.match(new RegExp(`^${key}=(\\d+)`, "m"))[1]);
  return { width: value("WIDTH"), height: value("HEIGHT") };
}

export async function windowName(id) {
  const { stdout } = await run("xdotool", ["getwindowname", id]);
  return stdout.trim();
}

export async function pressKeys(id, ...keys) {
  // Real (XTEST) key events to the focused window: GTK ignores synthetic ones.
  await run("xdotool", ["windowfocus", "--sync", id]).catch(() => {});
  await run("xdotool", ["key", "--clearmodifiers", "--delay", "150", ...keys]);
}

// The text on the desktop's clipboard.
export async function clipboardText() {
  // The system interpreter, which has the toolkit bindings.
  return (await run("/usr/bin/python3", [readClipboardScript])).stdout;
}

export async function closeWindow(id) {
  await run("python3", [closeWindowScript, id]);
}

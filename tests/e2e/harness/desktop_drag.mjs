// A real desktop drag: a GTK drag source window offering files, and the X pointer moved by xdotool
// from it onto a point of the Palvix page.
import { execFile, spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const dragSourceScript = fileURLToPath(new URL("../fixtures/drag_source.py", import.meta.url));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function geometry(windowId) {
  const { stdout } = await run("xdotool", ["getwindowgeometry", "--shell", windowId]);
  const value = (key) => Number(stdout.match(new RegExp(`^${key}=(-?\\d+)`, "m"))[1]);
  return {
    x: value("X"),
    y: value("Y"),
    width: value("WIDTH"),
    height: value("HEIGHT"),
  };
}

/** Opens the drag source at screen point (x, y), offering `files` as text/uri-list. */
export async function openDragSource(x, y, files) {
  const child = spawn("/usr/bin/python3", [dragSourceScript, String(x), String(y), ...files], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  await new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => String(d).includes("ready") && resolve());
    child.once("exit", (code) => reject(new Error(`drag source ended (${code}): ${stderr}`)));
  });
  const { stdout } = await run("xdotool", ["search", "--name", "^Palvix drag source$"]);
  const box = await geometry(stdout.split("\n").filter(Boolean)[0]);
  return {
    center: {
      x: box.x + Math.round(box.width / 2),
      y: box.y + Math.round(box.height / 2),
    },
    close: () => child.kill("SIGTERM"),
  };
}

/**
 * The screen point of a page point: the web view fills the window below its menu bar, so its
 * origin is the window's bottom-left corner minus the page's viewport height.
 */
export async function screenPoint(app, windowId, selector) {
  const page = await app.driver.executeScript(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: box.x + box.width / 2, y: box.y + box.height / 2, width: innerWidth, height: innerHeight };`,
    selector,
  );
  const window = await geometry(windowId);
  return {
    x: Math.round(window.x + window.width - page.width + page.x),
    y: Math.round(window.y + window.height - page.height + page.y),
  };
}

/** Presses on `from`, moves past the drag threshold, glides to `to` and lets go there. */
export async function dragAndDrop(from, to, { beforeRelease } = {}) {
  const xdo = (...args) => run("xdotool", args.map(String));
  await xdo("mousemove", from.x, from.y);
  await pause(300);
  await xdo("mousedown", 1);
  for (let i = 1; i <= 5; i++) {
    await xdo("mousemove", from.x + i * 6, from.y - i * 4);
    await pause(50);
  }
  const start = { x: from.x + 30, y: from.y - 20 };
  for (let i = 1; i <= 20; i++) {
    await xdo(
      "mousemove",
      Math.round(start.x + ((to.x - start.x) * i) / 20),
      Math.round(start.y + ((to.y - start.y) * i) / 20),
    );
    await pause(60);
  }
  await xdo("mousemove", to.x + 2, to.y + 1);
  await pause(400);
  if (beforeRelease) await beforeRelease();
  await xdo("mouseup", 1);
}

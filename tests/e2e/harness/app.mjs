// Starts the test build of Palvix under WebKitGTK's WebDriver and drives its one window.
import { Builder, Capabilities, By, until } from "selenium-webdriver";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs/promises";
import fsSync from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { removeFolders, tempDir, workFolders } from "./ui.mjs";
import { findWindow } from "./x11.mjs";

export { By, until };

export const appBinary = process.env.PALVIX_APP;
if (!appBinary) throw new Error("PALVIX_APP must name the test build of the app");

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => {
        socket.end();
        resolve(true);
      });
      socket.once("error", () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`WebDriver did not listen on port ${port}`);
}

/** The processes WebDriver started (the app, as its child): pid and command line. */
function childrenOf(parent) {
  const found = [];
  for (const name of fsSync.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fsSync.readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) !== parent) continue;
      found.push({ pid: Number(name), cmdline: fsSync.readFileSync(`/proc/${name}/cmdline`) });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

function stillRuns({ pid, cmdline }) {
  try {
    return fsSync.readFileSync(`/proc/${pid}/cmdline`).equals(cmdline);
  } catch {
    return false;
  }
}

export class App {
  constructor(driver, driverProcess, dialogDir, output) {
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.dialogDir = dialogDir;
    this.output = output;
    this.processes = childrenOf(driverProcess.pid);
  }

  // An app that outlives its WebDriver would hold WebDriver's output pipes open, and the test
  // file would never end: it gets a few seconds to finish on its own, then is ended.
  async endStragglers() {
    const deadline = Date.now() + 5000;
    while (this.processes.some(stillRuns) && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 100));
    }
    for (const each of this.processes) {
      if (stillRuns(each)) process.kill(each.pid, "SIGKILL");
    }
  }

  // Calls a host command from the page; resolves with { ok, value } once it settles.
  async invoke(command, args, options) {
    return this.driver.executeAsyncScript(
      `const [command, args, options, done] = arguments;
       window.__PALVIX_INTERNALS__.invoke(command, args, options).then(
         (value) => done({ ok: true, value }),
         (value) => done({ ok: false, value }));`,
      command,
      args ?? {},
      options ?? null,
    );
  }

  // Runs an async function body in the page: `done(value)` ends it.
  async inPage(body, ...args) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1]; const args = [...arguments].slice(0, -1);
       (async () => { ${body} })().then(done, (e) => done({ pageError: String(e) }));`,
      ...args,
    );
  }

  // The next native dialogs answer these, in order: a path, or "cancel".
  async answerDialogs(...answers) {
    await fs.writeFile(path.join(this.dialogDir, "answers"), answers.map((a) => a + "\n").join(""));
  }

  // What the dialogs were asked, in order ("pick_folder", "save_file <name> <filter> <ext>").
  async dialogRequests() {
    return (await this.dialogs()).map((dialog) => dialog.request);
  }

  // Each dialog shown: its request, its title and the folder it opened in.
  async dialogs() {
    const text = await fs
      .readFile(path.join(this.dialogDir, "requests.log"), "utf8")
      .catch(() => "");
    return text
      .split("\n")
      .filter(Boolean)
      .map((line) => {
        const [request, title, folder] = line.split("\t");
        return { request, title, folder };
      });
  }

  // The window as the user sees it, with the preview's own view laid over the page. (WebDriver's
  // screenshot of the page waits on views it cannot see, and shows the page alone.)
  async screenshot(file) {
    await promisify(execFile)("import", ["-window", await findWindow("Palvix"), `png:${file}`]);
  }

  async quit() {
    try {
      await this.driver.quit();
    } catch {
      // The window may already be gone.
    }
    this.driverProcess.kill("SIGTERM");
    await this.endStragglers();
    await fs.rm(this.dialogDir, { recursive: true, force: true });
  }

  // Ends WebDriver without a word to the window: after a restart the window it drove is gone,
  // and asking it to close would wait on that window.
  async abandon() {
    this.driverProcess.kill("SIGKILL");
    await this.endStragglers();
    await fs.rm(this.dialogDir, { recursive: true, force: true });
  }
}

// `args` reach the app as its command line (file arguments).
export async function launchApp({ binary = appBinary, env = {}, args = [] } = {}) {
  const dialogDir = await fs.mkdtemp(path.join(os.tmpdir(), "palvix-dialogs-"));
  const port = await freePort();
  const output = [];
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, PALVIX_TEST_DIALOG_DIR: dialogDir, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  driverProcess.stdout.on("data", (d) => output.push(String(d)));
  driverProcess.stderr.on("data", (d) => output.push(String(d)));
  await waitForPort(port, 15000);

  const capabilities = new Capabilities();
  capabilities.set("browserName", "Palvix");
  capabilities.set("webkitgtk:browserOptions", { binary, args });
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities(capabilities)
    .build();
  await driver.wait(
    async () => (await driver.executeScript("return document.readyState")) === "complete",
    60000,
  );
  return new App(driver, driverProcess, dialogDir, output);
}

/** A test file's window and scratch folder: `{ app, driver, root }`; end it with quitAndRemove. */
export async function launchWithScratchFolder(options) {
  const app = await launchApp(options);
  return { app, driver: app.driver, root: await tempDir() };
}

/**
 * A test file's window and its `workFolders(name)`: `{ app, driver, root, folder, outputs }`;
 * end it with quitAndRemove(app, root, outputs).
 */
export async function launchWithWorkFolders(name, options) {
  const app = await launchApp(options);
  try {
    const { folder, outputs } = await workFolders(name);
    return { app, driver: app.driver, root: path.dirname(folder), folder, outputs };
  } catch (error) {
    await app.quit();
    throw error;
  }
}

/** Quits the app and removes the folders; either may never have been made. */
export async function quitAndRemove(app, ...dirs) {
  await app?.quit();
  await removeFolders(...dirs);
}

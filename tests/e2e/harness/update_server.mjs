// A local HTTPS update server with a throwaway CA, and a throwaway minisign key: what the
// update loop needs, made fresh for each test run.
import { execFile } from "node:child_process";
import fs from "node:fs/promises";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

// A CA and a certificate for 127.0.0.1 signed by it.
export async function makeTestCa(dir) {
  const f = (name) => path.join(dir, name);
  await run("openssl", [
    "req",
    "-x509",
    "-newkey",
    "rsa:2048",
    "-nodes",
    "-days",
    "2",
    "-subj",
    "/CN=Palvix Test CA",
    "-keyout",
    f("ca.key"),
    "-out",
    f("ca.pem"),
  ]);
  await fs.writeFile(f("san.cnf"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  await run("openssl", [
    "req",
    "-newkey",
    "rsa:2048",
    "-nodes",
    "-subj",
    "/CN=127.0.0.1",
    "-keyout",
    f("server.key"),
    "-out",
    f("server.csr"),
  ]);
  await run("openssl", [
    "x509",
    "-req",
    "-in",
    f("server.csr"),
    "-CA",
    f("ca.pem"),
    "-CAkey",
    f("ca.key"),
    "-CAcreateserial",
    "-days",
    "2",
    "-extfile",
    f("san.cnf"),
    "-out",
    f("server.pem"),
  ]);
  return {
    caFile: f("ca.pem"),
    keyFile: f("server.key"),
    certFile: f("server.pem"),
  };
}

// A minisign key pair without a password; `pubkeyBase64` is what the app's config carries.
export async function makeSigningKey(dir) {
  const pub = path.join(dir, "release.pub");
  const sec = path.join(dir, "release.key");
  await run("minisign", ["-G", "-W", "-p", pub, "-s", sec]);
  const pubkeyBase64 = (await fs.readFile(pub)).toString("base64");
  return { pub, sec, pubkeyBase64 };
}

/** Signs `file` as a release is signed, into `file`.sig; returns the signature in base64. */
export async function signFile(key, file, comment) {
  await run("minisign", ["-S", "-s", key.sec, "-m", file, "-x", `${file}.sig`, "-t", comment]);
  return (await fs.readFile(`${file}.sig`)).toString("base64");
}

/** A fresh work folder holding a test CA and a signing key; `arch` names this machine's builds. */
export async function makeUpdateWork(prefix) {
  const work = await fs.mkdtemp(path.join(os.tmpdir(), prefix));
  const ca = await makeTestCa(work);
  const key = await makeSigningKey(work);
  const arch = (await run("uname", ["-m"])).stdout.trim();
  return { work, ca, key, arch };
}

/** The app's switches that point its updater at the test server, key and CA. */
export function updaterSwitches({
  server,
  key,
  ca,
  endpoints = [`${server.url}/palvix/latest.json`],
}) {
  return {
    PALVIX_TEST_UPDATER_ENDPOINTS: endpoints.join(" "),
    PALVIX_TEST_UPDATER_PUBKEY: key.pubkeyBase64,
    PALVIX_TEST_CA_FILE: ca.caFile,
  };
}

// Serves files from `root` over HTTPS on 127.0.0.1; `requests` records every path asked for.
// `answer(req, res)`, when given, is asked first and returns true for a request it answered.
export async function startUpdateServer(ca, root, answer = () => false) {
  const requests = [];
  const server = https.createServer(
    {
      key: await fs.readFile(ca.keyFile),
      cert: await fs.readFile(ca.certFile),
    },
    async (req, res) => {
      requests.push(req.url);
      if (answer(req, res)) return;
      const file = path.join(root, decodeURIComponent(new URL(req.url, "https://x").pathname));
      if (!file.startsWith(root)) {
        res.writeHead(403).end();
        return;
      }
      try {
        const body = await fs.readFile(file);
        res.writeHead(200, { "Content-Length": body.length }).end(body);
      } catch {
        res.writeHead(404).end("not found");
      }
    },
  );
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `https://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

async function onlyRootMayWrite(dir) {
  for (let at = dir; ; at = path.dirname(at)) {
    const st = await fs.lstat(at).catch(() => null);
    if (!st || st.isSymbolicLink() || st.uid !== 0 || st.mode & 0o022) return false;
    if (at === "/") return true;
  }
}

// A fresh folder (mode 0755) where every folder above belongs to root and nobody else may write,
// as the administrator step demands of an installed bundle; the temporary folder is writable by
// all. The caller removes it.
export async function makeProtectedDir(prefix) {
  for (const place of ["/var/lib", "/var/cache", "/opt", "/root"]) {
    if (!(await onlyRootMayWrite(place))) continue;
    const dir = await fs.mkdtemp(path.join(place, prefix));
    await fs.chmod(dir, 0o755);
    return dir;
  }
  throw new Error("no folder that only root may write: run as root");
}

/** The test build laid out in `bundle` as a release installs it, marked as `version`. */
export async function installTestBuild(bundle, version) {
  const extension = path.join("web-extensions", "libpalvix-page-extension.so");
  await fs.mkdir(path.join(bundle, "web-extensions"), { recursive: true });
  await fs.copyFile(process.env.PALVIX_APP, path.join(bundle, "palvix"));
  await fs.copyFile(
    path.join(path.dirname(process.env.PALVIX_APP), extension),
    path.join(bundle, extension),
  );
  await fs.writeFile(path.join(bundle, ".palvix-bundle"), `Palvix ${version}\n`);
}

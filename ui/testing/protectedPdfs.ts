// For the tests and the fuzz harness: PDFs as people have them, made here from one small text
// PDF: encrypted by qpdf with each algorithm it writes (some with a user password, some with an
// owner password only), and damaged in the ways files get damaged (a broken cross-reference
// table, a cut-off end, a stream that cannot be decoded).

import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { PDFArray, PDFDocument, PDFName, PDFRef, StandardFonts } from "@cantoo/pdf-lib";

const run = promisify(execFile);

export const USER_PASSWORD = "user secret";
export const OWNER_PASSWORD = "owner secret";

/** A file of the table: how it is made, and what opening it needs. */
export interface ProtectedCase {
  name: string;
  /** The password the user types; undefined when the file opens without one. */
  password?: string;
  /** Encrypted: a rewrite must keep it so. */
  encrypted: boolean;
  /** Delete must refuse: the engine cannot write this encryption back. */
  deleteRefused?: boolean;
  /** The page (1-based) whose text is lost to damage. */
  lostPage?: number;
  make(base: Uint8Array): Promise<Uint8Array>;
}

export async function inTempFolder<T>(job: (folder: string) => Promise<T>): Promise<T> {
  const folder = await mkdtemp(join(tmpdir(), "palvix-protected-"));
  try {
    return await job(folder);
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

/** Four pages, page n reading "Palvix page n", content streams compressed. */
export async function makeTextPdf(pageCount = 4): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  for (let n = 1; n <= pageCount; n++) {
    const page = document.addPage([300, 200]);
    page.drawText(`Palvix page ${n}`, { x: 20, y: 100, size: 14, font });
  }
  return document.save({ useObjectStreams: false });
}

async function qpdf(input: Uint8Array, args: string[]): Promise<Uint8Array> {
  return inTempFolder(async (folder) => {
    const source = join(folder, "in.pdf");
    const output = join(folder, "out.pdf");
    await writeFile(source, input);
    await run("qpdf", ["--allow-weak-crypto", ...args, source, output]).catch((failure) => {
      // 3: written, with warnings
      if ((failure as { code?: number }).code !== 3) throw failure;
    });
    return new Uint8Array(await readFile(output));
  });
}

function encrypted(user: string, bits: string, ...options: string[]) {
  return (base: Uint8Array) =>
    qpdf(base, ["--encrypt", user, OWNER_PASSWORD, bits, ...options, "--"]);
}

const latin1 = (bytes: Uint8Array) => Buffer.from(bytes).toString("latin1");
const fromLatin1 = (text: string) => new Uint8Array(Buffer.from(text, "latin1"));

/** Every offset of the cross-reference table and startxref pointing nowhere. */
function breakXref(bytes: Uint8Array): Uint8Array {
  const text = latin1(bytes)
    .replace(/(\d{10}) (\d{5}) n/g, (_, _offset, generation) => `0000000123 ${generation} n`)
    .replace(/startxref\s+\d+/, "startxref\n99999999");
  return fromLatin1(text);
}

/** The file cut off where its cross-reference table begins: no table, no trailer. */
function cutBeforeXref(bytes: Uint8Array): Uint8Array {
  const at = latin1(bytes).lastIndexOf("xref");
  return bytes.slice(0, at);
}

/** The compressed content stream of page `page` (1-based) spoiled: it no longer inflates. */
async function corruptContent(bytes: Uint8Array, page: number): Promise<Uint8Array> {
  const document = await PDFDocument.load(bytes);
  const contents = document.getPages()[page - 1].node.get(PDFName.of("Contents"));
  const ref = (contents instanceof PDFArray ? contents.get(0) : contents) as PDFRef;
  const text = latin1(bytes);
  const objectAt = text.indexOf(`\n${ref.objectNumber} 0 obj`);
  const streamAt = text.indexOf("stream", objectAt) + "stream\n".length;
  const spoiled = bytes.slice();
  for (let i = streamAt + 2; i < streamAt + 12; i++) spoiled[i] = 0x55;
  return spoiled;
}

export const PROTECTED_CASES: ProtectedCase[] = [
  { name: "plain.pdf", encrypted: false, make: async (base) => base },
  {
    name: "restricted-aes256.pdf",
    encrypted: true,
    make: encrypted("", "256", "--print=none", "--extract=n"),
  },
  {
    name: "restricted-rc4-40.pdf",
    encrypted: true,
    make: encrypted("", "40", "--print=n", "--modify=n"),
  },
  {
    name: "password-rc4-40.pdf",
    password: USER_PASSWORD,
    encrypted: true,
    make: encrypted(USER_PASSWORD, "40", "--annotate=n"),
  },
  {
    name: "password-rc4-128.pdf",
    password: USER_PASSWORD,
    encrypted: true,
    make: encrypted(USER_PASSWORD, "128", "--use-aes=n", "--extract=n"),
  },
  {
    name: "password-aes128.pdf",
    password: USER_PASSWORD,
    encrypted: true,
    make: encrypted(USER_PASSWORD, "128", "--use-aes=y", "--print=low", "--assemble=n"),
  },
  {
    name: "password-aes256.pdf",
    password: USER_PASSWORD,
    encrypted: true,
    make: encrypted(USER_PASSWORD, "256", "--form=n", "--modify-other=n"),
  },
  {
    name: "password-aes256-r5.pdf",
    password: USER_PASSWORD,
    encrypted: true,
    make: encrypted(USER_PASSWORD, "256", "--force-R5"),
  },
  {
    name: "password-rc4-v4.pdf",
    password: USER_PASSWORD,
    encrypted: true,
    deleteRefused: true,
    make: encrypted(USER_PASSWORD, "128", "--use-aes=n", "--force-V4"),
  },
  { name: "broken-xref.pdf", encrypted: false, make: async (base) => breakXref(base) },
  { name: "no-xref.pdf", encrypted: false, make: async (base) => cutBeforeXref(base) },
  {
    name: "broken-xref-stream.pdf",
    encrypted: false,
    make: async (base) => {
      const packed = await qpdf(base, ["--object-streams=generate"]);
      const text = latin1(packed);
      const at = text.lastIndexOf("/Type /XRef");
      const streamAt = text.indexOf("stream", at) + "stream\n".length;
      const spoiled = packed.slice();
      for (let i = streamAt; i < streamAt + 8; i++) spoiled[i] = 0x55;
      return spoiled;
    },
  },
  {
    name: "damaged-stream.pdf",
    encrypted: false,
    lostPage: 2,
    make: (base) => corruptContent(base, 2),
  },
];

/** Every case's bytes, made once. */
export async function makeProtectedCases(): Promise<Map<string, Uint8Array>> {
  const base = await makeTextPdf();
  const made = new Map<string, Uint8Array>();
  for (const entry of PROTECTED_CASES) made.set(entry.name, await entry.make(base));
  return made;
}

/** The text of each page, by pdftotext (with the password when the file needs one). */
export async function pageTexts(bytes: Uint8Array, password?: string): Promise<string[]> {
  return inTempFolder(async (folder) => {
    const file = join(folder, "read.pdf");
    await writeFile(file, bytes);
    const { stdout } = await run("pdftotext", [...(password ? ["-upw", password] : []), file, "-"]);
    return stdout
      .split("\f")
      .slice(0, -1)
      .map((page) => page.trim());
  });
}

/**
 * qpdf --check: null when sound (warnings allowed, unless `withWarnings`), else what qpdf said.
 */
export async function qpdfCheck(
  bytes: Uint8Array,
  password?: string,
  { withWarnings = false } = {},
): Promise<string | null> {
  return inTempFolder(async (folder) => {
    const file = join(folder, "check.pdf");
    await writeFile(file, bytes);
    try {
      await run("qpdf", [...(password ? [`--password=${password}`] : []), "--check", file]);
      return null;
    } catch (failure) {
      const { code, stdout, stderr } = failure as { code?: number; stdout: string; stderr: string };
      return code === 3 && !withWarnings ? null : `${stdout}${stderr}`;
    }
  });
}

/** What qpdf says of a file's encryption: its revision and what it permits. */
export async function encryptionSummary(bytes: Uint8Array, password = ""): Promise<string[]> {
  return inTempFolder(async (folder) => {
    const file = join(folder, "show.pdf");
    await writeFile(file, bytes);
    const args = [`--password=${password}`, "--show-encryption", file];
    const { stdout } = await run("qpdf", args).catch((failure) => {
      // 3: read, with warnings
      if ((failure as { code?: number }).code !== 3) throw failure;
      return failure as { stdout: string };
    });
    return stdout
      .split("\n")
      .filter((line) =>
        /: (allowed|not allowed)$|^File is not encrypted|^Supplied password/.test(line),
      );
  });
}

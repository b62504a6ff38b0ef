import { beforeAll, describe, expect, it } from "vitest";
import { EngineClient, type OpenedSource } from "../engineClient";
import { EngineFailure, PasswordRequired } from "./failure";
import {
  encryptionSummary,
  makeProtectedCases,
  pageTexts,
  PROTECTED_CASES,
  qpdfCheck,
  USER_PASSWORD,
} from "../../testing/protectedPdfs";
import { FakeHost, pdfFileOf } from "../../testing/fixtures";

let files: Map<string, Uint8Array>;
beforeAll(async () => {
  files = await makeProtectedCases();
}, 60_000);

type Job = (engine: EngineClient, sink: (chunk: Uint8Array) => Promise<void>) => Promise<void>;

/** Opens `name` in an engine of its own and runs `job`; what it wrote, and what opening found. */
async function withEngine(
  name: string,
  password: string | undefined,
  job: Job,
): Promise<{ bytes: Uint8Array; opened: OpenedSource; host: FakeHost }> {
  const host = new FakeHost();
  const engine = await EngineClient.start(host);
  const chunks: Uint8Array[] = [];
  try {
    const opened = await engine.open({ name, file: pdfFileOf(files.get(name)!, name), password });
    await job(engine, async (chunk) => void chunks.push(chunk.slice()));
    const bytes = new Uint8Array(await new Blob(chunks as BlobPart[]).arrayBuffer());
    return { bytes, opened, host };
  } finally {
    engine.release();
  }
}

const extract = (indices: number[], name: string): Job => {
  return async (engine, sink) => {
    const output = await engine.output();
    await output.copy(indices, sink, name);
    await output.finish(sink);
  };
};

const remove = (indices: number[], name: string): Job => {
  return async (engine, sink) => {
    const output = await engine.output();
    await output.rewriteWithout(indices, sink, name);
  };
};

const expectedText = (pages: number[], lostPage?: number) =>
  pages.map((n) => (n === lostPage ? "" : `Palvix page ${n}`));

describe("encrypted and damaged files", () => {
  it.each(PROTECTED_CASES)(
    "$name: opens, and Extract/Concat writes pages 2 and 4 unencrypted",
    async ({ name, password, encrypted, lostPage }) => {
      const { bytes, opened } = await withEngine(name, password, extract([1, 3], name));
      expect(opened.pageCount).toBe(4);
      expect(opened.encrypted ?? false).toBe(encrypted);
      expect(await qpdfCheck(bytes)).toBeNull();
      expect(await encryptionSummary(bytes)).toEqual(["File is not encrypted"]);
      expect(await pageTexts(bytes)).toEqual(expectedText([2, 4], lostPage));
    },
  );

  it.each(PROTECTED_CASES.filter((entry) => !entry.deleteRefused))(
    "$name: Delete of pages 1 and 3 keeps the rest, and the same protection",
    async ({ name, password, encrypted, lostPage }) => {
      const { bytes } = await withEngine(name, password, remove([0, 2], name));
      expect(await qpdfCheck(bytes, password)).toBeNull();
      expect(await pageTexts(bytes, password)).toEqual(expectedText([2, 4], lostPage));
      const before = encrypted
        ? await encryptionSummary(files.get(name)!, password)
        : ["File is not encrypted"];
      expect(await encryptionSummary(bytes, password)).toEqual(before);
      if (password) {
        // Still closed to whoever lacks the password.
        expect(await qpdfCheck(bytes)).not.toBeNull();
      }
    },
  );

  it("refuses Delete where the encryption cannot be written back, and changes nothing", async () => {
    const name = "password-rc4-v4.pdf";
    await expect(withEngine(name, USER_PASSWORD, remove([0], name))).rejects.toThrow(
      new Error(
        `${name} is encrypted in a way Palvix cannot write back, so its pages were not deleted; use Extract/Concat to write the pages to keep into a new file.`,
      ),
    );
  });

  it("asks for the password a file needs, says when it is wrong, and never shows engine text", async () => {
    const name = "password-aes256.pdf";
    const opening = (password?: string) => withEngine(name, password, async () => {});
    await expect(opening()).rejects.toEqual(new PasswordRequired(name, false));
    await expect(opening("guess")).rejects.toEqual(new PasswordRequired(name, true));
    await expect(opening()).rejects.toThrow(
      `${name} is protected by a password. Open it with its password, or skip it.`,
    );

    // Opened with the owner password, a file can be read, but Delete cannot keep the user's.
    const owner = await withEngine(name, "owner secret", extract([0], name));
    expect(await pageTexts(owner.bytes)).toEqual(["Palvix page 1"]);
    await expect(withEngine(name, "owner secret", remove([0], name))).rejects.toThrow(
      /^Delete needs the user password of password-aes256\.pdf/,
    );
  });

  it("words what it cannot read for people and keeps the engine's text for the log", async () => {
    const host = new FakeHost();
    const engine = await EngineClient.start(host);
    const truncated = files.get("plain.pdf")!.slice(0, 200);
    const opening = engine.open({ name: "cut.pdf", file: pdfFileOf(truncated, "cut.pdf") });
    // Read as far as it goes: no pages, which the list settles like a failure.
    await expect(opening).resolves.toMatchObject({ pageCount: 0 });
    const broken = new TextEncoder().encode("%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>");
    const failed = engine.open({ name: "odd.pdf", file: pdfFileOf(broken, "odd.pdf") });
    await expect(failed).rejects.toBeInstanceOf(EngineFailure);
    await expect(failed).rejects.toThrow(
      /^odd\.pdf is damaged or is not a PDF; Palvix cannot read it\.$/,
    );
    await Promise.resolve();
    expect(host.logged).toEqual([expect.stringMatching(/^odd\.pdf: \w*Error: /)]);
    engine.release();
  });
});

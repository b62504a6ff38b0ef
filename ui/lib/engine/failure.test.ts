import { describe, expect, it } from "vitest";
import { makeEncryptedPdf } from "../../testing/fixtures";
import { engineWorkOn, readableEngineFailure } from "./failure";
import { loadPdf } from "./loadPdf";

const countPages = async (bytes: Uint8Array) => (await loadPdf(bytes)).document.getPageCount();

describe("engine failures in words for people", () => {
  it("names the file and says what is wrong with it", async () => {
    // An encryption dictionary no reader can use (no file identifier, keys of one byte).
    const encrypted = engineWorkOn("protected.pdf", countPages(await makeEncryptedPdf()));
    await expect(encrypted).rejects.toThrow(
      "protected.pdf is damaged or is not a PDF; Palvix cannot read it.",
    );
    for (const bytes of ["not a pdf", "%PDF-1.7\n1 0 obj\n<< /Type /Catalog\nbroken"]) {
      const damaged = engineWorkOn("scan.pdf", countPages(new TextEncoder().encode(bytes)));
      await expect(damaged).rejects.toThrow(
        "scan.pdf is damaged or is not a PDF; Palvix cannot read it.",
      );
    }
  });

  it("leaves host strings and the page's own texts alone", () => {
    const host = "Permission denied (os error 13)";
    expect(readableEngineFailure(host, "a.pdf")).toBe(host);
    const stopped = new Error("The PDF worker stopped.");
    expect(readableEngineFailure(stopped, "a.pdf")).toBe(stopped);
  });
});

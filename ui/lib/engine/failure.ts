// The PDF engine's errors are written for developers ("Input document to `PDFDocument.load` is
// encrypted. You can use PDFDocument.load(..., { ignoreEncryption: true }) ..."). The screen
// says instead, in words for people, what is wrong with which file.

// Texts of the page's own that can come out of the engine's calls; they stay as they are.
const OWN_TEXTS = new Set(["The PDF worker stopped."]);

/**
 * What the screen shows for a failure of the engine while it read `fileName`. Host failures
 * (plain strings) and the page's own errors pass unchanged.
 */
export function readableEngineFailure(failure: unknown, fileName: string): unknown {
  if (!(failure instanceof Error) || OWN_TEXTS.has(failure.message)) {
    return failure;
  }
  if (/\bis encrypted\b/.test(failure.message)) {
    return new Error(`${fileName} is encrypted; Palvix cannot open password-protected PDFs.`);
  }
  return new Error(`${fileName} is damaged or is not a PDF; Palvix cannot read it.`);
}

/** Runs engine work on `fileName`'s pages; a failure comes out in words for people. */
export async function engineWorkOn<T>(fileName: string, work: Promise<T>): Promise<T> {
  try {
    return await work;
  } catch (failure) {
    throw readableEngineFailure(failure, fileName);
  }
}

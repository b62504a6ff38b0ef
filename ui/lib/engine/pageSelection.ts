// Page selection text: "1-3, 7", "5:", ":" ... turned into zero-based page indices.

const DIGITS = /^[0-9]+$/;
// \s matches exactly what String.prototype.trim strips, so "white space" means the same in both.
const HYPHEN_RANGE = /^([0-9]+)\s*-\s*([0-9]+)$/;
const COLON_RANGE = /^([0-9]*)\s*:\s*([0-9]*)$/;

/** A whole number written out in full, never in exponent form. */
function plainDecimal(n: number): string {
  return Number.isInteger(n) ? BigInt(n).toString() : String(n);
}

export function checkPageNumber(n: number, pageCount: number): number {
  if (!Number.isInteger(n) || n < 1 || n > pageCount) {
    throw new Error(`Page ${plainDecimal(n)} is outside 1-${pageCount}.`);
  }
  return n;
}

export function addPageRange(pages: Set<number>, a: number, b: number, pageCount: number): void {
  checkPageNumber(a, pageCount);
  checkPageNumber(b, pageCount);
  if (a > b) {
    throw new Error(`Invalid page range: ${plainDecimal(a)}-${plainDecimal(b)}`);
  }
  for (let page = a; page <= b; page++) {
    pages.add(page);
  }
}

/** Zero-based indices in first-seen order, each page once; throws with the user-facing message. */
export function parsePageSelection(text: string, pageCount: number): number[] {
  const trimmed = text.trim();
  const selection = trimmed === "" ? `1-${pageCount}` : trimmed;
  const pages = new Set<number>();

  for (const rawPart of selection.split(",")) {
    const part = rawPart.trim();
    if (part === "") {
      continue;
    }
    if (DIGITS.test(part)) {
      pages.add(checkPageNumber(Number(part), pageCount));
      continue;
    }
    const hyphen = HYPHEN_RANGE.exec(part);
    if (hyphen) {
      addPageRange(pages, Number(hyphen[1]), Number(hyphen[2]), pageCount);
      continue;
    }
    const colon = COLON_RANGE.exec(part);
    if (colon) {
      const first = colon[1] === "" ? 1 : Number(colon[1]);
      const last = colon[2] === "" ? pageCount : Number(colon[2]);
      addPageRange(pages, first, last, pageCount);
      continue;
    }
    throw new Error(`Invalid page range: ${part}`);
  }

  if (pages.size === 0) {
    throw new Error("Enter at least one page.");
  }
  return Array.from(pages, (page) => page - 1);
}

/** Which operation reads the text; each one treats the row's input differently. */
export type SelectionUse = "extract" | "confirmDelete" | "applyDelete";

/**
 * The text an operation parses for one entry. `inputText` is the row's page input, or undefined
 * when the row is not on screen; `storedSelection` is the entry's `selectedPages`.
 */
export function selectionTextFor(
  use: SelectionUse,
  inputText: string | undefined,
  storedSelection: string,
): string {
  if (inputText === undefined) {
    return storedSelection;
  }
  if (use === "confirmDelete") {
    const trimmed = inputText.trim();
    return trimmed === "" ? storedSelection : trimmed;
  }
  return inputText;
}

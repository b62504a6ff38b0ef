import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { parsePageSelection, selectionTextFor } from "./pageSelection";

describe("parsePageSelection on a 10-page file", () => {
  it.each<[string, number[]]>([
    ["", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
    ["   ", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
    ["3", [2]],
    ["1-3, 7", [0, 1, 2, 6]],
    ["7, 1-3", [6, 0, 1, 2]],
    ["2 - 4", [1, 2, 3]],
    ["8:", [7, 8, 9]],
    [":3", [0, 1, 2]],
    [":", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
    ["3, 3, 1-3", [2, 0, 1]],
    ["1,,2,", [0, 1]],
    ["007", [6]],
    ["\t2\u00a0:\n 3 ", [1, 2]],
  ])("%j gives %j", (text, indices) => {
    expect(parsePageSelection(text, 10)).toEqual(indices);
  });

  it.each<[string, string]>([
    ["0", "Page 0 is outside 1-10."],
    ["11", "Page 11 is outside 1-10."],
    ["5-3", "Invalid page range: 5-3"],
    ["05-002", "Invalid page range: 5-2"],
    ["9:4", "Invalid page range: 9-4"],
    ["2-11", "Page 11 is outside 1-10."],
    ["12-3", "Page 12 is outside 1-10."],
    ["3-", "Invalid page range: 3-"],
    ["-3", "Invalid page range: -3"],
    ["1 2", "Invalid page range: 1 2"],
    ["1;2", "Invalid page range: 1;2"],
    ["1-3,  x ", "Invalid page range: x"],
    ["1.5", "Invalid page range: 1.5"],
    ["\uff11", "Invalid page range: \uff11"],
    [",", "Enter at least one page."],
    ["99999999999999999999999", "Page 99999999999999991611392 is outside 1-10."],
  ])("%j fails with %j", (text, message) => {
    expect(() => parsePageSelection(text, 10)).toThrow(new Error(message));
  });
});

describe("parsePageSelection edge cases", () => {
  it("fails an empty selection of a file without pages", () => {
    expect(() => parsePageSelection("", 0)).toThrow("Page 1 is outside 1-0.");
  });

  it("keeps the first position of pages named twice", () => {
    expect(parsePageSelection("1-3,2", 5)).toEqual([0, 1, 2]);
    expect(parsePageSelection("3,1-3", 5)).toEqual([2, 0, 1]);
  });
});

describe("selectionTextFor", () => {
  it.each<[Parameters<typeof selectionTextFor>[0], string | undefined, string]>([
    ["extract", undefined, "1-5"],
    ["extract", "", ""],
    ["extract", " 2 ", " 2 "],
    ["confirmDelete", undefined, "1-5"],
    ["confirmDelete", "  ", "1-5"],
    ["confirmDelete", " 2 ", "2"],
    ["applyDelete", undefined, "1-5"],
    ["applyDelete", "", ""],
    ["applyDelete", " 2 ", " 2 "],
  ])("%s with input %j reads %j", (use, input, expected) => {
    expect(selectionTextFor(use, input, "1-5")).toBe(expected);
  });
});

describe("parsePageSelection on generated input", () => {
  // Characters String.prototype.trim removes, a few of each kind.
  const whiteSpace = fc.constantFrom(" ", "\t", "\n", "\r", "\u00a0", "\u2003", "\u3000", "\ufeff");
  const gap = fc.array(whiteSpace, { maxLength: 2 }).map((chars) => chars.join(""));
  const zeros = fc.nat(2).map((n) => "0".repeat(n));

  type Part =
    | { kind: "empty" }
    | { kind: "page"; n: number }
    | { kind: "range"; a: number; b: number }
    | { kind: "colon"; a?: number; b?: number }
    | { kind: "junk" };

  // A part, its text, and (for junk) text that fits no form and holds no comma.
  const part = (pageCount: number): fc.Arbitrary<{ part: Part; text: string }> => {
    const n = fc.integer({ min: 0, max: pageCount + 2 });
    const written = (value: fc.Arbitrary<number>) =>
      fc.tuple(zeros, value).map(([z, v]) => ({ v, text: z + String(v) }));
    return fc.oneof(
      gap.map((text) => ({ part: { kind: "empty" } as Part, text })),
      written(n).map(({ v, text }) => ({ part: { kind: "page", n: v } as Part, text })),
      fc.tuple(written(n), gap, gap, written(n)).map(([a, g1, g2, b]) => ({
        part: { kind: "range", a: a.v, b: b.v } as Part,
        text: `${a.text}${g1}-${g2}${b.text}`,
      })),
      fc.tuple(fc.option(written(n)), gap, gap, fc.option(written(n))).map(([a, g1, g2, b]) => ({
        part: { kind: "colon", a: a?.v, b: b?.v } as Part,
        text: `${a?.text ?? ""}${g1}:${g2}${b?.text ?? ""}`,
      })),
      fc
        .constantFrom("x", "3-", "-3", "1 2", "1;2", "1.5", "1-2-3", "::", "\uff11", "+4", "1e3")
        .map((text) => ({ part: { kind: "junk" } as Part, text })),
    );
  };

  // What the documented algorithm gives for parts whose meaning is known: one-based pages in
  // first-seen order, or the one message that must be thrown.
  function expected(parts: { part: Part; text: string }[], pageCount: number): number[] | string {
    const pages = new Set<number>();
    const check = (n: number) =>
      n < 1 || n > pageCount ? `Page ${n} is outside 1-${pageCount}.` : null;
    const range = (a: number, b: number) => {
      const bad = check(a) ?? check(b) ?? (a > b ? `Invalid page range: ${a}-${b}` : null);
      if (bad) return bad;
      for (let page = a; page <= b; page++) pages.add(page);
      return null;
    };
    for (const { part, text } of parts) {
      let failure: string | null = null;
      if (part.kind === "junk") failure = `Invalid page range: ${text}`;
      if (part.kind === "page") failure = check(part.n) ?? (pages.add(part.n), null);
      if (part.kind === "range") failure = range(part.a, part.b);
      if (part.kind === "colon") failure = range(part.a ?? 1, part.b ?? pageCount);
      if (failure) return failure;
    }
    return pages.size === 0 ? "Enter at least one page." : Array.from(pages);
  }

  it("reads every well-formed or malformed list of parts as documented", () => {
    const input = fc
      .integer({ min: 0, max: 40 })
      .chain((pageCount) =>
        fc.tuple(
          fc.constant(pageCount),
          fc.array(fc.tuple(part(pageCount), gap, gap), { maxLength: 6 }),
        ),
      );
    fc.assert(
      fc.property(input, ([pageCount, items]) => {
        const parts = items.map(([p]) => p);
        const text = items.map(([p, before, after]) => before + p.text + after).join(",");
        // A text that is only white space means every page.
        const want =
          text.trim() === ""
            ? expected([{ part: { kind: "range", a: 1, b: pageCount }, text: "" }], pageCount)
            : expected(parts, pageCount);
        if (typeof want === "string") {
          expect(() => parsePageSelection(text, pageCount)).toThrow(new Error(want));
        } else {
          expect(parsePageSelection(text, pageCount)).toEqual(want.map((page) => page - 1));
        }
      }),
      { numRuns: 2000 },
    );
  }, 120_000);

  it("answers any text with pages inside the file or one of the exact error texts", () => {
    const text = fc.oneof(
      fc.string(),
      fc.string({
        unit: fc.constantFrom("0", "1", "7", "9", ",", "-", ":", " ", "\u00a0", "x", "\ufeff"),
      }),
    );
    const pageMessage = /^Page [0-9]+ is outside 1-([0-9]+)\.$/;
    fc.assert(
      fc.property(text, fc.integer({ min: 0, max: 500 }), (selection, pageCount) => {
        let pages: number[];
        try {
          pages = parsePageSelection(selection, pageCount);
        } catch (e) {
          if (!(e instanceof Error)) return false;
          const invalid = /^Invalid page range: ([^]+)$/.exec(e.message);
          // The part as typed, trimmed: never empty, never holding a separator.
          if (invalid) return invalid[1] === invalid[1].trim() && !invalid[1].includes(",");
          return (
            e.message === "Enter at least one page." ||
            pageMessage.exec(e.message)?.[1] === String(pageCount)
          );
        }
        return (
          pages.length > 0 &&
          new Set(pages).size === pages.length &&
          pages.every((index) => Number.isInteger(index) && index >= 0 && index < pageCount)
        );
      }),
      { numRuns: 3000 },
    );
  }, 120_000);
});

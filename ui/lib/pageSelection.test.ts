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

import { expect, it } from "vitest";
import { pageInputPlaceholder, rowClassName, rowDetailText } from "./fileRowView";
import type { PdfEntry } from "./workingSet";

const entry = (changes: Partial<PdfEntry>): PdfEntry => ({
  id: "a",
  name: "a.pdf",
  size: 250880,
  checked: true,
  pageCount: 0,
  selectedPages: "",
  ...changes,
});

it.each([
  ["an unloaded folder entry", {}, "245 KB", "All"],
  ["one that is loading", { isLoading: true }, "Loading", "All"],
  ["a one-page file", { pageCount: 1, selectedPages: "1-1" }, "1 pages", "1-1"],
  ["a 12-page file", { pageCount: 12, isLoading: false }, "12 pages", "1-12"],
])("%s", (_, changes, detail, placeholder) => {
  expect(rowDetailText(entry(changes))).toBe(detail);
  expect(pageInputPlaceholder(entry(changes))).toBe(placeholder);
});

it.each([
  [false, false, false, undefined],
  [true, false, false, "is-active"],
  [false, true, true, "is-row-dragging is-drop-target"],
  [true, true, true, "is-active is-row-dragging is-drop-target"],
])("row marks: active %s, dragged %s, drop target %s", (active, dragged, target, marks) => {
  expect(rowClassName(active, dragged, target)).toBe(marks);
});

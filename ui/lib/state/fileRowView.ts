import { formatSize } from "./formatSize";
import type { PdfEntry } from "./workingSet";

/** The small text at a row's end: loading, the page count, or the size while pages are unknown. */
export function rowDetailText(entry: PdfEntry): string {
  if (entry.isLoading) {
    return "Loading";
  }
  return entry.pageCount > 0 ? `${entry.pageCount} pages` : formatSize(entry.size);
}

export function pageInputPlaceholder(entry: PdfEntry): string {
  return entry.pageCount > 0 ? `1-${entry.pageCount}` : "All";
}

/** The row's marks, in this order; undefined when none applies. */
export function rowClassName(isActive: boolean, isRowDragging: boolean, isDropTarget: boolean) {
  const marks = [
    isActive && "is-active",
    isRowDragging && "is-row-dragging",
    isDropTarget && "is-drop-target",
  ];
  return marks.filter(Boolean).join(" ") || undefined;
}

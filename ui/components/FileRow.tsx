"use client";

import { memo, useEffect, useRef, type MouseEvent } from "react";
import { rowClassName, rowDetailText } from "@/lib/state/fileRowView";
import {
  clearMarkedRow,
  dragOverRow,
  dropOnRow,
  endRowDrag,
  leaveRow,
  makeActive,
  moveEntryBy,
  removeEntry,
  startRowDrag,
  tick,
  type PdfEntry,
  type StateUpdate,
} from "@/lib/state/workingSet";
import { PageInput } from "./PageInput";

interface FileRowProps {
  entry: PdfEntry;
  isActive: boolean;
  isRowDragging: boolean;
  isDropTarget: boolean;
  /** The last run stopped at this row: "selection" when its page selection was wrong. */
  marked?: "selection" | "file";
  update(change: StateUpdate): void;
  inputs: Map<string, HTMLInputElement>;
}

/**
 * One row of the file list; dragged onto another row it reorders the list. The checkbox, the
 * page input and the two buttons stand side by side (controls inside a button are out of reach
 * of the keyboard and of screen readers); a click anywhere on the row but the checkbox, the
 * page input and the remove button makes it active, as the select button does.
 */
export const FileRow = memo(function FileRow({
  entry,
  isActive,
  isRowDragging,
  isDropTarget,
  marked,
  update,
  inputs,
}: FileRowProps) {
  const row = useRef<HTMLLIElement>(null);
  useEffect(() => {
    if (marked) row.current?.scrollIntoView({ block: "nearest" });
  }, [marked]);

  const onRowClick = (event: MouseEvent) => {
    if (!(event.target as Element).closest("input, .file-remove")) {
      update(makeActive(entry.id));
    }
  };

  return (
    <li
      draggable
      ref={row}
      className={
        [rowClassName(isActive, isRowDragging, isDropTarget), marked && "is-invalid"]
          .filter(Boolean)
          .join(" ") || undefined
      }
      onClick={onRowClick}
      onInput={() => marked && update(clearMarkedRow(entry.id))}
      onKeyDown={(event) => {
        // The keyboard's way to reorder, since dragging needs a mouse.
        if (!event.altKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
        event.preventDefault();
        const focused = document.activeElement;
        update(moveEntryBy(entry.id, event.key === "ArrowUp" ? -1 : 1));
        // Moving the row in the document may take the focus from it: give it back.
        requestAnimationFrame(() => {
          if (focused instanceof HTMLElement && document.activeElement !== focused) focused.focus();
        });
      }}
      onDragStart={(event) => {
        event.dataTransfer.setData("text/plain", entry.id);
        event.dataTransfer.effectAllowed = "move";
        update(startRowDrag(entry.id));
      }}
      onDragOver={(event) => {
        event.preventDefault();
        event.dataTransfer.dropEffect = "move";
        if (!isDropTarget) {
          update(dragOverRow(entry.id));
        }
      }}
      onDragLeave={() => update(leaveRow())}
      onDrop={(event) => {
        event.preventDefault();
        update(dropOnRow(event.dataTransfer.getData("text/plain"), entry.id));
      }}
      onDragEnd={() => update(endRowDrag())}
    >
      <div className="file-row">
        <input
          type="checkbox"
          checked={entry.checked}
          aria-label={`Include ${entry.name}`}
          onChange={(event) => update(tick(entry.id, event.target.checked))}
          onKeyDown={(event) => {
            // Enter ticks too, like Space: every control of the screen answers both.
            if (event.key === "Enter") {
              event.preventDefault();
              update(tick(entry.id, !entry.checked));
            }
          }}
        />
        <PageInput entry={entry} inputs={inputs} invalid={marked === "selection"} />
        <button type="button" className="file-select" aria-current={isActive ? "true" : "false"}>
          <strong>{entry.name}</strong>
          <small>{rowDetailText(entry)}</small>
        </button>
      </div>
      <button
        type="button"
        className="file-remove"
        aria-label={`Remove ${entry.name}`}
        onClick={() => update(removeEntry(entry.id))}
      >
        x
      </button>
    </li>
  );
});

"use client";

import { memo } from "react";
import { rowClassName, rowDetailText } from "@/lib/fileRowView";
import {
  dragOverRow,
  dropOnRow,
  endRowDrag,
  leaveRow,
  makeActive,
  removeEntry,
  startRowDrag,
  tick,
  type PdfEntry,
  type StateUpdate,
} from "@/lib/workingSet";
import { PageInput } from "./PageInput";

interface FileRowProps {
  entry: PdfEntry;
  isActive: boolean;
  isRowDragging: boolean;
  isDropTarget: boolean;
  update(change: StateUpdate): void;
  inputs: Map<string, HTMLInputElement>;
}

/** One row of the file list; dragged onto another row it reorders the list. */
export const FileRow = memo(function FileRow({
  entry,
  isActive,
  isRowDragging,
  isDropTarget,
  update,
  inputs,
}: FileRowProps) {
  return (
    <li
      draggable
      className={rowClassName(isActive, isRowDragging, isDropTarget)}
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
      <button
        type="button"
        className="file-select"
        aria-current={isActive ? "true" : "false"}
        onClick={() => update(makeActive(entry.id))}
      >
        <input
          type="checkbox"
          checked={entry.checked}
          onChange={(event) => update(tick(entry.id, event.target.checked))}
          onClick={(event) => event.stopPropagation()}
        />
        <PageInput entry={entry} inputs={inputs} />
        <strong>{entry.name}</strong>
        <small>{rowDetailText(entry)}</small>
      </button>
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

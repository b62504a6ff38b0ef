"use client";

import { addFiles } from "@/lib/flows/addFiles";
import { refreshFolder, selectFolder } from "@/lib/flows/folders";
import type { OperationContext } from "@/lib/flows/operationContext";
import {
  allChecked,
  clearList,
  folderStatusText,
  matchCountText,
  setAllChecked,
  setSearchQuery,
  showMore,
  showMoreText,
  type PdfEntry,
  type WorkingSetState,
} from "@/lib/state/workingSet";
import { DropZone } from "./DropZone";
import { FileRow } from "./FileRow";

interface FilePaneProps {
  state: WorkingSetState;
  filtered: PdfEntry[];
  visibleRows: PdfEntry[];
  remaining: number;
  ctx: OperationContext;
  inputs: Map<string, HTMLInputElement>;
}

/** The drop zone, the status and error lines, the search box and the file list. */
export function FilePane({ state, filtered, visibleRows, remaining, ctx, inputs }: FilePaneProps) {
  const { update } = ctx;
  const hasEntries = state.entries.length > 0;

  return (
    <aside className="file-pane" aria-label="PDF files">
      <DropZone
        isDragging={state.isDragging}
        update={update}
        onFiles={(files) => void addFiles(ctx, files)}
        onSelectFolder={() => void selectFolder(ctx)}
        onRefresh={() => void refreshFolder(ctx, state.folderPath)}
      />
      {state.folderStatus === "scanning" ? (
        <p className="folder-status" aria-live="polite">
          {folderStatusText(state)}
        </p>
      ) : (
        state.folderPath !== "" && (
          <p className="folder-status" title={state.folderPath}>
            {folderStatusText(state)}
          </p>
        )
      )}
      {state.errorMessage !== "" && (
        <p className="file-error" role="alert">
          {state.errorMessage}
        </p>
      )}
      {hasEntries && (
        <div className="file-tools">
          <input
            type="search"
            className="file-search"
            value={state.searchQuery}
            onChange={(event) => update(setSearchQuery(event.target.value))}
            placeholder="Search PDFs"
            aria-label="Search PDF files"
          />
          <span>{matchCountText(filtered.length)}</span>
        </div>
      )}
      <ul className="file-list">
        {visibleRows.map((entry) => (
          <FileRow
            key={entry.id}
            entry={entry}
            isActive={entry.id === state.activeId}
            isRowDragging={entry.id === state.draggingId}
            isDropTarget={entry.id === state.dropTargetId}
            marked={
              state.markedRow?.id === entry.id
                ? state.markedRow.selectionWrong
                  ? "selection"
                  : "file"
                : undefined
            }
            update={update}
            inputs={inputs}
          />
        ))}
      </ul>
      {hasEntries && (
        <p className="row-announcement" role="status">
          {state.rowAnnouncement}
        </p>
      )}
      {remaining > 0 && (
        <button type="button" className="load-more-files" onClick={() => update(showMore())}>
          {showMoreText(remaining)}
        </button>
      )}
      {hasEntries ? (
        <div className="list-actions">
          <label className="select-all">
            <input
              type="checkbox"
              checked={allChecked(state.entries)}
              onChange={(event) => update(setAllChecked(event.target.checked))}
              onKeyDown={(event) => {
                if (event.key === "Enter") {
                  event.preventDefault();
                  update(setAllChecked(!allChecked(state.entries)));
                }
              }}
            />
            Select all
          </label>
          <button type="button" className="clear-files" onClick={() => update(clearList())}>
            Clear
          </button>
        </div>
      ) : (
        <p className="empty-state">No PDF files added yet.</p>
      )}
    </aside>
  );
}

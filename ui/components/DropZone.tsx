"use client";

import { useEffect, useRef, type DragEvent } from "react";
import { leavesDropZone } from "@/lib/state/dropZoneLeave";
import { setDragging, type StateUpdate } from "@/lib/state/workingSet";

interface DropZoneProps {
  isDragging: boolean;
  update(change: StateUpdate): void;
  onFiles(files: File[]): void;
  onSelectFolder(): void;
  onRefresh(): void;
}

/**
 * Takes files by drop and by the file chooser. WebKitGTK hands the page's drop handler no files
 * from a desktop drag, but fills a file input that the drop lands on: so during a drag the
 * zone's own hidden input covers the zone, and the files arrive through its change event.
 */
export function DropZone({
  isDragging,
  update,
  onFiles,
  onSelectFolder,
  onRefresh,
}: DropZoneProps) {
  const zone = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);

  // Drops outside the zone are not ours, but must never navigate the window to the file.
  useEffect(() => {
    const refuseDrop = (event: globalThis.DragEvent) => {
      if (event.defaultPrevented || zone.current?.contains(event.target as Node)) {
        return;
      }
      event.preventDefault();
      if (event.dataTransfer) {
        event.dataTransfer.dropEffect = "none";
      }
    };
    window.addEventListener("dragover", refuseDrop);
    window.addEventListener("drop", refuseDrop);
    return () => {
      window.removeEventListener("dragover", refuseDrop);
      window.removeEventListener("drop", refuseDrop);
    };
  }, []);

  const onDragIn = (event: DragEvent) => {
    if (!isDragging) {
      update(setDragging(true));
    }
    // Over the covering input the web view's own handling must run: it gives the input the files.
    if (event.target === input.current) {
      return;
    }
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
  };

  return (
    <div
      ref={zone}
      className={isDragging ? "drop-zone is-dragging" : "drop-zone"}
      onDragEnter={onDragIn}
      onDragOver={onDragIn}
      onDragLeave={(event) => {
        if (
          zone.current &&
          leavesDropZone(zone.current, event.relatedTarget, event.clientX, event.clientY)
        ) {
          update(setDragging(false));
        }
      }}
      onDrop={(event) => {
        if (event.target === input.current) {
          return;
        }
        event.preventDefault();
        update(setDragging(false));
        onFiles(Array.from(event.dataTransfer.files));
      }}
    >
      <input
        ref={input}
        type="file"
        accept="application/pdf,.pdf"
        multiple
        // Out of the Tab order: "Browse" opens it.
        tabIndex={-1}
        aria-label="Choose PDF files"
        className={isDragging ? "drop-catcher" : undefined}
        onChange={(event) => {
          const chosen = Array.from(event.currentTarget.files ?? []);
          // Cleared at once, so choosing the same files again is a new change.
          event.currentTarget.value = "";
          update(setDragging(false));
          onFiles(chosen);
        }}
      />
      <span>Drop PDF files here</span>
      <div className="drop-actions">
        <button type="button" onClick={() => input.current?.click()}>
          Browse
        </button>
        <button type="button" onClick={onSelectFolder}>
          Select folder
        </button>
        <button type="button" onClick={onRefresh}>
          Refresh
        </button>
      </div>
    </div>
  );
}

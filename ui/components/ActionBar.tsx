"use client";

import { useEffect, useState } from "react";
import { canUndo } from "@/lib/flows/deleteUndo";
import { jobShown, type JobState } from "@/lib/state/workingSet";

/**
 * The two output buttons, and under them what a run that lasts more than a second is doing,
 * then how it ended. The buttons wait while a run goes on.
 */
export function ActionBar({
  job,
  onDelete,
  onExtract,
  onUndo,
  onSaved,
}: {
  job: JobState | null;
  onDelete(): void;
  onExtract(): void;
  onUndo(): void;
  onSaved(how: "show" | "open"): void;
}) {
  const running = job?.running ?? false;
  const [now, setNow] = useState(() => Date.now());
  const startedAt = job?.startedAt ?? 0;
  // A run shows itself once it has lasted a second: look again then, once per run (not at every
  // progress text, which would render the bar twice for each).
  useEffect(() => {
    if (!running) return;
    const timer = setTimeout(() => setNow(Date.now()), Math.max(0, startedAt + 1000 - Date.now()));
    return () => clearTimeout(timer);
  }, [running, startedAt]);
  const shown = jobShown(job, Math.max(now, Date.now()));

  return (
    <div className="action-bar" aria-label="PDF actions">
      {shown && (
        <p className="action-status" role="status">
          {job!.text}
        </p>
      )}
      {running && job?.cancel && (
        <button type="button" className="cancel-job" onClick={job.cancel}>
          Cancel
        </button>
      )}
      {!running && job?.saved && (
        <>
          <button
            type="button"
            className="show-saved"
            title={job.saved.folder}
            onClick={() => onSaved("show")}
          >
            Show in folder
          </button>
          <button type="button" className="open-saved" onClick={() => onSaved("open")}>
            Open
          </button>
        </>
      )}
      {!running && canUndo(job?.undo) && (
        <button type="button" className="undo-action" onClick={onUndo}>
          Undo
        </button>
      )}
      <button type="button" disabled={running} onClick={onDelete}>
        Delete
      </button>
      <button type="button" disabled={running} onClick={onExtract}>
        Extract/Concat
      </button>
    </div>
  );
}

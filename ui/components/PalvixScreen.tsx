"use client";

import { useEffect, useMemo, useRef, useState } from "react";
import { applyDelete, prepareDelete } from "@/lib/flows/delete";
import { undoDelete } from "@/lib/flows/deleteUndo";
import { loadActiveEntry } from "@/lib/flows/entryLoading";
import { extractConcat } from "@/lib/flows/extractConcat";
import { OPENED_FILES_EVENT, takeOpenedFiles } from "@/lib/flows/openedFiles";
import type { OperationContext } from "@/lib/flows/operationContext";
import { takeOpenedFilesFromHost } from "@/lib/host/bridge/openedFiles";
import { bridgePdfHost } from "@/lib/host/bridge/pdfHostClient";
import { openSavedOutput } from "@/lib/flows/savedOutput";
import {
  autoLoadTarget,
  closeDeleteDialog,
  filterEntries,
  getActiveEntry,
  getRemainingCount,
  getVisibleRows,
  initialWorkingSet,
  type WorkingSetState,
} from "@/lib/state/workingSet";
import { ActionBar } from "./ActionBar";
import { DeleteDialog } from "./DeleteDialog";
import { FilePane } from "./FilePane";
import { PasswordDialog } from "./PasswordDialog";
import { PreviewPane } from "./PreviewPane";
import { UpdatePanel } from "./UpdatePanel";
import { usePasswordPrompt } from "./usePasswordPrompt";
import { usePreviewUrl } from "./usePreviewUrl";

/** The one screen: it holds the working state and hands the controls to the operations. */
export function PalvixScreen() {
  const [state, setState] = useState<WorkingSetState>(initialWorkingSet);
  const inputs = useRef(new Map<string, HTMLInputElement>()).current;
  const password = usePasswordPrompt();
  const ctx = useMemo<OperationContext>(
    () => ({
      host: bridgePdfHost,
      update: setState,
      pageInputText: (id) => inputs.get(id)?.value,
      askPassword: password.ask,
    }),
    [inputs, password.ask],
  );

  const active = getActiveEntry(state);
  const previewUrl = usePreviewUrl(active, ctx.host);
  const filtered = useMemo(
    () => filterEntries(state.entries, state.searchQuery),
    [state.entries, state.searchQuery],
  );

  // Files from the command line wait in the host until the page takes them: once at start, and
  // again whenever the host says that more arrived.
  useEffect(() => {
    const take = () => void takeOpenedFiles(setState, takeOpenedFilesFromHost);
    window.addEventListener(OPENED_FILES_EVENT, take);
    take();
    return () => window.removeEventListener(OPENED_FILES_EVENT, take);
  }, []);

  const loadTarget = autoLoadTarget(state);
  useEffect(() => {
    if (loadTarget) {
      void loadActiveEntry(ctx, loadTarget);
    }
  }, [ctx, loadTarget]);

  return (
    <main className="shell">
      <section className="workspace">
        <PreviewPane active={active} previewUrl={previewUrl} />
        <div className="right-column">
          <UpdatePanel />
          <FilePane
            state={state}
            filtered={filtered}
            visibleRows={getVisibleRows(filtered, state.visibleCount)}
            remaining={getRemainingCount(filtered, state.visibleCount)}
            ctx={ctx}
            inputs={inputs}
          />
          <ActionBar
            job={state.job}
            onDelete={() => void prepareDelete(ctx, state.entries)}
            onExtract={() => void extractConcat(ctx, state.entries)}
            onUndo={() => state.job?.undo && void undoDelete(ctx, state.job.undo)}
            onSaved={(how) => state.job?.saved && void openSavedOutput(ctx, state.job.saved, how)}
          />
        </div>
      </section>
      {state.deleteConfirmations.length > 0 && (
        <DeleteDialog
          confirmations={state.deleteConfirmations}
          busy={state.job?.running ?? false}
          onCancel={() => setState(closeDeleteDialog())}
          onDelete={() => void applyDelete(ctx, state.entries, state.deleteConfirmations)}
        />
      )}
      {password.shown && (
        <PasswordDialog
          key={`${password.shown.fileName} ${password.shown.wrong}`}
          prompt={password.shown}
          onOpen={password.shown.answer}
          onSkip={() => password.shown?.answer(null)}
        />
      )}
    </main>
  );
}

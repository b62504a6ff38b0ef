import { useRef } from "react";
import { confirmationText, noTrashWarning } from "@/lib/flows/delete";
import type { DeleteConfirmation } from "@/lib/state/workingSet";
import { useModalFocus } from "./useModalFocus";

/**
 * The delete confirmation: closed by its two buttons or by Escape (as Cancel). It takes the
 * focus when it opens, keeps Tab inside it, and gives the focus back to what had it before.
 */
export function DeleteDialog({
  confirmations,
  busy,
  onCancel,
  onDelete,
}: {
  confirmations: DeleteConfirmation[];
  /** While the deletion runs, neither button acts. */
  busy: boolean;
  onCancel(): void;
  onDelete(): void;
}) {
  const dialog = useRef<HTMLElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const confirm = useRef<HTMLButtonElement>(null);
  useModalFocus({
    dialog,
    initial: cancel,
    focusable: () => [cancel.current, confirm.current],
    onEscape: () => {
      if (!busy) onCancel();
    },
  });

  return (
    <div className="modal-backdrop" role="presentation">
      <section
        className="confirm-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="delete-title"
        ref={dialog}
      >
        <div className="confirm-modal-header">
          <div>
            <p className="eyebrow">Confirm delete</p>
            <h2 id="delete-title">Delete selected pages?</h2>
          </div>
        </div>
        <ul className="delete-preview-list">
          {confirmations.map((line) => (
            <li key={line.fileId}>
              <strong>{line.fileName}</strong>
              <span>{confirmationText(line)}</span>
              {line.noTrash && <p className="delete-no-trash">{noTrashWarning(line)}</p>}
            </li>
          ))}
        </ul>
        <div className="confirm-actions">
          <button
            type="button"
            className="secondary-action"
            disabled={busy}
            onClick={onCancel}
            ref={cancel}
          >
            Cancel
          </button>
          <button
            type="button"
            className="danger-action"
            disabled={busy}
            onClick={onDelete}
            ref={confirm}
          >
            Delete
          </button>
        </div>
      </section>
    </div>
  );
}

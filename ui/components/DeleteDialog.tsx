import { useEffect, useRef } from "react";
import { confirmationText, noTrashWarning } from "@/lib/flows/delete";
import type { DeleteConfirmation } from "@/lib/state/workingSet";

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
  const cancelNow = useRef(onCancel);
  cancelNow.current = onCancel;
  const busyNow = useRef(busy);
  busyNow.current = busy;

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    cancel.current?.focus();
    // On the document: a press on the backdrop leaves the focus outside the dialog.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        if (!busyNow.current) cancelNow.current();
      } else if (event.key === "Tab" || event.code === "Tab") {
        // With Shift held, WebKitGTK may name the key "Unidentified" (ISO_Left_Tab).
        const inside = dialog.current?.contains(document.activeElement) ?? false;
        const [first, last] = [cancel.current, confirm.current];
        const edge = event.shiftKey ? first : last;
        if (!inside || document.activeElement === edge) {
          event.preventDefault();
          (event.shiftKey ? last : first)?.focus();
        }
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      opener?.focus();
    };
  }, []);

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

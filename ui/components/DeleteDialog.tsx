import { confirmationText } from "@/lib/pageDeletion";
import type { DeleteConfirmation } from "@/lib/workingSet";

/** The delete confirmation: closed only by its two buttons. */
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
  return (
    <div className="modal-backdrop" role="presentation">
      <section
        className="confirm-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="delete-title"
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
            </li>
          ))}
        </ul>
        <div className="confirm-actions">
          <button type="button" className="secondary-action" disabled={busy} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="danger-action" disabled={busy} onClick={onDelete}>
            Delete
          </button>
        </div>
      </section>
    </div>
  );
}

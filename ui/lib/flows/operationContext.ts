import type { PdfHost } from "../host/pdfHost";
import type { PasswordPrompt } from "../state/passwordPrompt";
import type { StateUpdate } from "../state/workingSet";

/** What the async operations need from the page around them. */
export interface OperationContext {
  host: PdfHost;
  /** Applies an update to the state current at that moment (React: the state setter). */
  update(change: StateUpdate): void;
  /** The text of the entry's page input, or undefined when its row is not on screen. */
  pageInputText(entryId: string): string | undefined;
  /**
   * Asks the user for an encrypted file's password: null when they skip it. Without it, such a
   * file fails with a message that says it needs its password.
   */
  askPassword?(prompt: PasswordPrompt): Promise<string | null>;
}

/**
 * Errors raised in the page carry their own message; the host rejects with plain strings, for
 * which the operation's fixed message is shown.
 */
export function failureMessage(failure: unknown, hostFallback: string): string {
  return failure instanceof Error ? failure.message : hostFallback;
}

import { useRef, useState } from "react";
import {
  passwordPromptText,
  passwordPromptTitle,
  type PasswordPrompt,
} from "@/lib/state/passwordPrompt";
import { useModalFocus } from "./useModalFocus";

/**
 * Asks for an encrypted file's password: "Open" (or Enter) with what was typed, "Skip" (or
 * Escape) without. The field takes the focus when the dialog opens; Tab stays inside it.
 */
export function PasswordDialog({
  prompt,
  onOpen,
  onSkip,
}: {
  prompt: PasswordPrompt;
  onOpen(password: string): void;
  onSkip(): void;
}) {
  const [password, setPassword] = useState("");
  const dialog = useRef<HTMLFormElement>(null);
  const field = useRef<HTMLInputElement>(null);
  useModalFocus({
    dialog,
    initial: field,
    focusable: () =>
      Array.from(dialog.current?.querySelectorAll<HTMLElement>("input, button") ?? []),
    onEscape: onSkip,
  });

  return (
    <div className="modal-backdrop" role="presentation">
      <form
        className="confirm-modal password-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="password-title"
        aria-describedby="password-text"
        ref={dialog}
        onSubmit={(event) => {
          event.preventDefault();
          onOpen(password);
        }}
      >
        <div className="confirm-modal-header">
          <div>
            <p className="eyebrow">Password</p>
            <h2 id="password-title">{passwordPromptTitle(prompt)}</h2>
          </div>
        </div>
        <p id="password-text" className={prompt.wrong ? "password-wrong" : undefined}>
          {passwordPromptText(prompt)}
        </p>
        <input
          type="password"
          className="password-input"
          aria-label="Password"
          autoComplete="off"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
          ref={field}
        />
        <div className="confirm-actions">
          <button type="button" className="secondary-action" onClick={onSkip}>
            Skip
          </button>
          <button type="submit" className="primary-action">
            Open
          </button>
        </div>
      </form>
    </div>
  );
}

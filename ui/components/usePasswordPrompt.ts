import { useCallback, useRef, useState } from "react";
import type { PasswordPrompt } from "@/lib/state/passwordPrompt";

/**
 * The password prompt's wiring: `ask` shows it and resolves with what the user answers (null:
 * skipped). Files asking at the same time take turns.
 */
export function usePasswordPrompt() {
  const [shown, setShown] = useState<
    (PasswordPrompt & { answer(password: string | null): void }) | null
  >(null);
  const turn = useRef<Promise<unknown>>(Promise.resolve());

  const ask = useCallback((prompt: PasswordPrompt) => {
    const answered = turn.current.then(
      () =>
        new Promise<string | null>((resolve) =>
          setShown({
            ...prompt,
            answer: (password) => {
              setShown(null);
              resolve(password);
            },
          }),
        ),
    );
    turn.current = answered;
    return answered;
  }, []);

  return { shown, ask };
}

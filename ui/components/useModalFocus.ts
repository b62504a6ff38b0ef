import { useEffect, useRef, type RefObject } from "react";

/**
 * A modal dialog's keyboard: it takes the focus when it opens (on `initial`), keeps Tab and
 * Shift+Tab inside it (cycling through what `focusable` returns), calls `onEscape` on Escape,
 * and gives the focus back to what had it before once it closes.
 */
export function useModalFocus({
  dialog,
  initial,
  focusable,
  onEscape,
}: {
  dialog: RefObject<HTMLElement | null>;
  initial: RefObject<HTMLElement | null>;
  focusable(): (HTMLElement | null | undefined)[];
  onEscape(): void;
}) {
  const focusableNow = useRef(focusable);
  focusableNow.current = focusable;
  const escapeNow = useRef(onEscape);
  escapeNow.current = onEscape;

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    initial.current?.focus();
    // On the document: a press on the backdrop leaves the focus outside the dialog.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        escapeNow.current();
      } else if (event.key === "Tab" || event.code === "Tab") {
        // With Shift held, WebKitGTK may name the key "Unidentified" (ISO_Left_Tab).
        const elements = focusableNow.current();
        const [first, last] = [elements[0], elements[elements.length - 1]];
        const inside = dialog.current?.contains(document.activeElement) ?? false;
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
    // Once per opening: the refs are stable and the callbacks are read through refs.
  }, []);
}

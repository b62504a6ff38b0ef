"use client";

import { useCallback, useEffect, useRef } from "react";
import { pageInputPlaceholder } from "@/lib/state/fileRowView";
import type { PdfEntry } from "@/lib/state/workingSet";

/**
 * A row's page selection. Its text belongs to the element alone: the operations read it through
 * `inputs` while the row is on screen.
 */
export function PageInput({
  entry,
  inputs,
  invalid = false,
}: {
  entry: PdfEntry;
  inputs: Map<string, HTMLInputElement>;
  invalid?: boolean;
}) {
  const element = useRef<HTMLInputElement | null>(null);
  // Only an input created empty (a folder entry still unloaded) takes up the stored selection
  // when it arrives, and only until the user types into it.
  const followsStored = useRef(entry.selectedPages === "");

  useEffect(() => {
    if (followsStored.current && element.current) {
      element.current.value = entry.selectedPages;
    }
  }, [entry.selectedPages]);

  const register = useCallback(
    (input: HTMLInputElement | null) => {
      element.current = input;
      if (!input) {
        return;
      }
      inputs.set(entry.id, input);
      return () => {
        inputs.delete(entry.id);
      };
    },
    [entry.id, inputs],
  );

  return (
    <input
      ref={register}
      type="text"
      className="page-input"
      defaultValue={entry.selectedPages}
      placeholder={pageInputPlaceholder(entry)}
      aria-label={`Pages from ${entry.name}`}
      aria-invalid={invalid ? "true" : undefined}
      onInput={() => {
        followsStored.current = false;
      }}
    />
  );
}

"use client";

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { PdfHost } from "@/lib/host/pdfHost";
import { previewKey, PreviewUrl } from "@/lib/state/previewUrl";
import type { PdfEntry } from "@/lib/state/workingSet";

/**
 * The preview URL of `entry`, made anew whenever what it shows changes; the old one is released
 * first. Empty while the URL shown does not belong to the entry yet, so a released URL is never
 * rendered.
 */
export function usePreviewUrl(entry: PdfEntry | undefined, host: PdfHost): string {
  const holder = useRef<PreviewUrl | null>(null);
  const [shown, setShown] = useState<{ key: string; url: string }>({ key: "", url: "" });
  const key = previewKey(entry);

  // Before paint, so switching dropped files never flashes the empty preview.
  useLayoutEffect(() => {
    holder.current ??= new PreviewUrl(host);
    const url = holder.current.show(entry);
    if (typeof url === "string") {
      setShown({ key, url });
    } else {
      void url.then((answer) => {
        if (answer !== null) setShown({ key, url: answer });
      });
    }
    // The entry is read through its key: a new record of the same file shows the same URL.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, host]);

  useEffect(() => () => holder.current?.release(), []);

  return shown.key === key ? shown.url : "";
}

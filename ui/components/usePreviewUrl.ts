"use client";

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { PreviewUrl } from "@/lib/previewUrl";

/**
 * The object URL of `file`, made anew whenever the file changes; the old one is released first.
 * Empty while the URL shown does not belong to `file` yet, so a released URL is never rendered.
 */
export function usePreviewUrl(file: File | undefined): string {
  const holder = useRef<PreviewUrl | null>(null);
  const [shown, setShown] = useState<{ file?: File; url: string }>({ url: "" });

  // Before paint, so switching files never flashes the empty preview.
  useLayoutEffect(() => {
    holder.current ??= new PreviewUrl();
    setShown({ file, url: holder.current.show(file) });
  }, [file]);

  useEffect(() => () => holder.current?.release(), []);

  return shown.file === file ? shown.url : "";
}

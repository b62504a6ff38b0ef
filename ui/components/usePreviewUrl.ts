"use client";

import { useLayoutEffect, useRef, useState } from "react";
import { PreviewUrl } from "@/lib/previewUrl";

/**
 * The preview frame's URL for `file`, made anew whenever the file changes. Empty while the URL
 * shown does not belong to `file` yet.
 */
export function usePreviewUrl(file: File | undefined): string {
  const holder = useRef<PreviewUrl | null>(null);
  const [shown, setShown] = useState<{ file?: File; url: string }>({ url: "" });

  // Before paint, so switching files never flashes the empty preview.
  useLayoutEffect(() => {
    holder.current ??= new PreviewUrl();
    setShown({ file, url: holder.current.show(file) });
  }, [file]);

  return shown.file === file ? shown.url : "";
}

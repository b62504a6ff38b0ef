import { useLayoutEffect, useRef } from "react";
import { formatSize } from "@/lib/state/formatSize";
import { asksForFile, PREVIEW_FRAME_ORIGIN } from "@/lib/state/previewUrl";
import type { PdfEntry } from "@/lib/state/workingSet";

/** The active entry in the web view's own PDF viewer, or what stands in for it. */
export function PreviewPane({ active, previewUrl }: { active?: PdfEntry; previewUrl: string }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const file = active?.file;

  // Before the frame can load: its page asks for the file as soon as it runs.
  useLayoutEffect(() => {
    if (!file || !previewUrl) return;
    const answer = (event: MessageEvent) => {
      const target = frame.current?.contentWindow;
      if (asksForFile(event, target)) target?.postMessage(file, PREVIEW_FRAME_ORIGIN);
    };
    window.addEventListener("message", answer);
    return () => window.removeEventListener("message", answer);
  }, [file, previewUrl]);

  return (
    <div className="content-pane">
      {active && previewUrl ? (
        <>
          <div className="preview-header">
            <div>
              <p className="eyebrow">Preview</p>
              <h1>{active.name}</h1>
            </div>
            <span>{formatSize(active.size)}</span>
          </div>
          {/* Scripts for the viewer, and its own origin kept (the frame's pages are never this
              page's origin); no forms, pop-ups or downloads. A link the user clicks in the PDF
              may navigate this page: the host refuses that and opens it in the system browser. */}
          <iframe
            ref={frame}
            className="pdf-preview"
            src={previewUrl}
            title={`Preview ${active.name}`}
            sandbox="allow-scripts allow-same-origin allow-top-navigation-by-user-activation"
          />
        </>
      ) : (
        <div className="preview-empty">
          <p className="eyebrow">Preview</p>
          <h1>{active?.isLoading ? "Loading PDF" : "No PDF selected"}</h1>
        </div>
      )}
    </div>
  );
}

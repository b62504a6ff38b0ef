import { formatSize } from "@/lib/formatSize";
import type { PdfEntry } from "@/lib/workingSet";

/** The active entry in the web view's own PDF viewer, or what stands in for it. */
export function PreviewPane({ active, previewUrl }: { active?: PdfEntry; previewUrl: string }) {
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
          <iframe className="pdf-preview" src={previewUrl} title={`Preview ${active.name}`} />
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

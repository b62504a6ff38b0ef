import type { PdfHost } from "../host/pdfHost";
import type { PdfEntry } from "./workingSet";

/**
 * The preview frame never shows a document of this page's origin. A file on disk comes from the
 * host under a URL of its own scheme; a dropped file is handed with postMessage to a page of the
 * preview scheme, which shows it from an object URL of that origin. Neither the web view's PDF
 * viewer nor anything a PDF makes it run can then reach into the page or its bridge to the host.
 */
export const PREVIEW_FRAME_ORIGIN = "palvix-preview://frame";
/** What the frame's page posts once it can take the file. */
export const PREVIEW_FRAME_READY = "palvix-preview-ready";

type PreviewHost = Pick<PdfHost, "previewPdfFile" | "releasePdfPreview">;

const fileNumbers = new WeakMap<Blob, number>();
let filesNumbered = 0;

/** What the preview shows of an entry, as a key that changes exactly when that changes. */
export function previewKey(entry: PdfEntry | undefined): string {
  if (!entry) return "";
  if (entry.file) {
    let number = fileNumbers.get(entry.file);
    if (number === undefined) fileNumbers.set(entry.file, (number = ++filesNumbered));
    return `file:${number}`;
  }
  if (entry.path && entry.pageCount > 0 && entry.identity) {
    return `disk:${entry.path}:${JSON.stringify(entry.identity)}`;
  }
  return "";
}

/**
 * Holds the preview's URL: a frame URL of the preview scheme for a dropped file (each shown file
 * gets its own, so the frame loads anew and asks for it), or the host's URL for a file on disk,
 * which the host serves from the file itself. The host's URL is released before a new one is
 * made; one that arrives after another entry was shown is released at once.
 */
export class PreviewUrl {
  private release_: (() => void) | null = null;
  private shown = 0;
  private frames = 0;

  constructor(private readonly host: PreviewHost) {}

  /** The URL to show for `entry`, empty when it has nothing to show (now or, for a file on
   * disk, once the host answers; null when another entry was shown meanwhile). */
  show(entry: PdfEntry | undefined): string | Promise<string | null> {
    this.release();
    const turn = ++this.shown;
    if (previewKey(entry) === "") return "";
    if (entry!.file) return `${PREVIEW_FRAME_ORIGIN}/${++this.frames}`;
    return this.host.previewPdfFile(entry!.path!, entry!.identity!).then(
      (url) => {
        const release = () => void this.host.releasePdfPreview(url).catch(() => {});
        if (turn !== this.shown) {
          release();
          return null;
        }
        this.release_ = release;
        return url;
      },
      () => (turn === this.shown ? "" : null),
    );
  }

  release(): void {
    this.shown++;
    this.release_?.();
    this.release_ = null;
  }
}

/** The message the page answers with the file: the ready signal of the current frame's page. */
export function asksForFile(
  event: Pick<MessageEvent, "source" | "origin" | "data">,
  frame: Window | null | undefined,
): boolean {
  return (
    frame != null &&
    event.source === frame &&
    event.origin === PREVIEW_FRAME_ORIGIN &&
    event.data === PREVIEW_FRAME_READY
  );
}

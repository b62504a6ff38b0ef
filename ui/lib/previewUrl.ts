/**
 * The preview frame loads its page from an origin of its own and is handed the active file with
 * postMessage; it shows the file from an object URL of that origin. Neither the web view's PDF
 * viewer nor anything a PDF makes it run is then same-origin with this page, so none of it can
 * reach into the page or its bridge to the host.
 */
export const PREVIEW_FRAME_ORIGIN = "palvix-preview://frame";
/** What the frame's page posts once it can take the file. */
export const PREVIEW_FRAME_READY = "palvix-preview-ready";

/** Gives each shown file a frame URL of its own, so the frame loads anew and asks for it. */
export class PreviewUrl {
  private shown = 0;

  /** The frame URL for `file`, or empty when there is no file. */
  show(file: Blob | undefined): string {
    return file ? `${PREVIEW_FRAME_ORIGIN}/${++this.shown}` : "";
  }
}

/** The message the page answers with `file`: the ready signal of the current frame's page. */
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

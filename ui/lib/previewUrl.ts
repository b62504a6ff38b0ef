import type { PdfHost } from "./pdfHost";
import type { PdfEntry } from "./workingSet";

/** The object URL functions, replaceable in tests. */
export interface ObjectUrls {
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
}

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
 * Holds the preview's URL: an object URL of a dropped file's own File, or the host's URL for a
 * file on disk, which the host serves from the file itself. The old one is released before a
 * new one is made; a host URL that arrives after another entry was shown is released at once.
 */
export class PreviewUrl {
  private release_: (() => void) | null = null;
  private shown = 0;

  constructor(
    private readonly host: PreviewHost,
    private readonly urls: ObjectUrls = URL,
  ) {}

  /** The URL to show for `entry`, empty when it has nothing to show (now or, for a file on
   * disk, once the host answers; null when another entry was shown meanwhile). */
  show(entry: PdfEntry | undefined): string | Promise<string | null> {
    this.release();
    const turn = ++this.shown;
    if (previewKey(entry) === "") return "";
    if (entry!.file) {
      const url = this.urls.createObjectURL(entry!.file);
      this.release_ = () => this.urls.revokeObjectURL(url);
      return url;
    }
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

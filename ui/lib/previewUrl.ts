/** The object URL functions, replaceable in tests. */
export interface ObjectUrls {
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
}

/** Holds the preview's object URL: the old one is released before a new one is made. */
export class PreviewUrl {
  private url = "";

  constructor(private readonly urls: ObjectUrls = URL) {}

  /** Shows `file` (or nothing) and returns the URL to use; empty when there is no file. */
  show(file: Blob | undefined): string {
    this.release();
    if (file) {
      this.url = this.urls.createObjectURL(file);
    }
    return this.url;
  }

  release(): void {
    if (this.url !== "") {
      this.urls.revokeObjectURL(this.url);
      this.url = "";
    }
  }
}

// The largest PDF the page can parse: its bytes must fit one ArrayBuffer, which this web view's
// script engine caps at 4 GiB.
export const LARGEST_PDF_BYTES = 2 ** 32;

/** "big.pdf is too large to open (4.1 GB)." */
export function tooLargeMessage(name: string, size: number): string {
  const gigabytes = size / 2 ** 30;
  const amount =
    gigabytes >= 1 ? `${gigabytes.toFixed(1)} GB` : `${(size / 2 ** 20).toFixed(1)} MB`;
  return `${name} is too large to open (${amount}).`;
}

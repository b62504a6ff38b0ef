const KIB = 1024;
const MIB = 1024 * 1024;

/** Whole kilobytes (at least 1) below one megabyte, else megabytes with one decimal. */
export function formatSize(bytes: number): string {
  if (bytes < MIB) {
    return `${Math.max(1, Math.round(bytes / KIB))} KB`;
  }
  // Tenths as an integer: dividing by a power of two is exact, so halves round up reliably.
  const tenths = Math.round((bytes * 10) / MIB);
  return `${Math.floor(tenths / 10)}.${tenths % 10} MB`;
}

// What a long job says in the action bar while it runs: pure text from counts, so that how often
// it is drawn can be decided apart from what it says.

const count = (n: number) => n.toLocaleString("en-US");

/** Extract/Concat while its files are checked before the save dialog. */
export function extractCheckingText(file: number, files: number): string {
  return `Extract/Concat: checking file ${count(file)} of ${count(files)}`;
}

/** Extract/Concat while pages are written: "Extract/Concat: 1,240 of 5,000 pages, file 12 of 250". */
export function extractProgressText(
  pagesDone: number,
  pagesTotal: number,
  file: number,
  files: number,
): string {
  return `Extract/Concat: ${count(pagesDone)} of ${count(pagesTotal)} pages, file ${count(file)} of ${count(files)}`;
}

/** Delete while it goes through the confirmed files. */
export function deleteProgressText(done: number, files: number): string {
  return `Delete: ${count(done)} of ${count(files)} file${files === 1 ? "" : "s"}`;
}

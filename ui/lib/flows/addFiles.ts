import { EngineClient } from "../engineClient";
import { addParsedEntries, isPdfFile, makeParsedEntry, type PdfEntry } from "../state/workingSet";
import type { OperationContext } from "./operationContext";
import { openWithPassword } from "./passwords";

async function parseFile(
  ctx: Pick<OperationContext, "askPassword">,
  engine: EngineClient,
  file: File,
): Promise<PdfEntry | null> {
  try {
    const source = { name: file.name, file };
    const opened = await openWithPassword(ctx, source, (password) =>
      engine.open({ ...source, password }),
    );
    return makeParsedEntry(file, opened.pageCount);
  } catch {
    return null;
  }
}

/**
 * Adds the PDF files among dropped or chosen files. All are parsed at once; the batch is
 * appended in one update once every file has finished.
 */
export async function addFiles(
  ctx: Pick<OperationContext, "host" | "update" | "askPassword">,
  files: Iterable<File> | ArrayLike<File>,
): Promise<void> {
  const all = Array.from(files);
  const pdfs = all.filter(isPdfFile);
  const errorMessage = pdfs.length < all.length ? "Only PDF files can be added." : "";
  ctx.update((state) => ({ ...state, errorMessage }));

  let parsed: (PdfEntry | null)[] = [];
  if (pdfs.length > 0) {
    const engine = await EngineClient.start(
      ctx.host,
      pdfs.reduce((largest, file) => Math.max(largest, file.size), 0),
    );
    try {
      parsed = await Promise.all(pdfs.map((file) => parseFile(ctx, engine, file)));
    } finally {
      engine.release();
    }
  }
  const added = parsed.filter((entry): entry is PdfEntry => entry !== null);
  const failed = parsed.length - added.length;
  const append = addParsedEntries(added);
  ctx.update((state) =>
    append(
      failed > 0
        ? { ...state, errorMessage: `${failed} file(s) could not be parsed and were skipped.` }
        : state,
    ),
  );
}

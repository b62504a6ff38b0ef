// Passwords the user typed for encrypted files: kept in this page's memory for this run only,
// handed to the PDF worker with the file and nowhere else (never written, logged or sent to
// the host).

import { PasswordRequired } from "../engine/failure";
import { skippedMessage } from "../state/passwordPrompt";
import type { OperationContext } from "./operationContext";

const byPath = new Map<string, string>();
const byFile = new WeakMap<Blob, string>();

interface Source {
  name: string;
  path?: string;
  file?: Blob;
}

/** The password that opened this file before, if one did. */
export function rememberedPassword(source: Source): string | undefined {
  if (source.file) return byFile.get(source.file);
  return source.path === undefined ? undefined : byPath.get(source.path);
}

function remember(source: Source, password: string): void {
  if (source.file) byFile.set(source.file, password);
  else if (source.path !== undefined) byPath.set(source.path, password);
}

/**
 * Opens `source` with the password remembered for it; when the file asks for one (again, when
 * it was wrong), the user is asked, until it opens or the user skips it.
 */
export async function openWithPassword<T>(
  ctx: Pick<OperationContext, "askPassword">,
  source: Source,
  open: (password: string | undefined) => Promise<T>,
): Promise<T> {
  let password = rememberedPassword(source);
  for (;;) {
    try {
      const opened = await open(password);
      if (password !== undefined) remember(source, password);
      return opened;
    } catch (failure) {
      if (!(failure instanceof PasswordRequired) || !ctx.askPassword) throw failure;
      const typed = await ctx.askPassword({ fileName: source.name, wrong: failure.wrong });
      if (typed === null) throw new Error(skippedMessage(source.name));
      password = typed;
    }
  }
}

// The PDF engine's errors are written for developers ("n.catalog.Pages is not a function",
// "Maximum call stack size exceeded."). The screen says instead, in words for people, what is
// wrong with which file and what to do; the engine's text goes to the log.

/** A file that needs its password: none was given yet, or the one given was wrong. */
export class PasswordRequired extends Error {
  constructor(
    readonly fileName: string,
    readonly wrong: boolean,
  ) {
    super(
      wrong
        ? `The password for ${fileName} is wrong. Type it again, or skip the file.`
        : `${fileName} is protected by a password. Open it with its password, or skip it.`,
    );
  }
}

/**
 * An engine failure worded for people; `detail` is the engine's own text, which goes to the
 * host's log for bug reports and is never shown.
 */
export class EngineFailure extends Error {
  constructor(
    message: string,
    readonly detail: string,
  ) {
    super(message);
  }
}

// Texts of the page's own that can come out of the engine's calls; they stay as they are.
const OWN_TEXTS = new Set(["The PDF worker stopped."]);

/**
 * What the screen shows for a failure of the engine while it read `fileName`. Host failures
 * (plain strings) and the page's own errors pass unchanged.
 */
export function readableEngineFailure(failure: unknown, fileName: string): unknown {
  if (
    !(failure instanceof Error) ||
    OWN_TEXTS.has(failure.message) ||
    failure instanceof PasswordRequired ||
    failure instanceof EngineFailure
  ) {
    return failure;
  }
  if (failure.name === "PasswordNeeded") {
    return new PasswordRequired(fileName, (failure as Error & { wrong: boolean }).wrong);
  }
  const detail = `${failure.name}: ${failure.message}`;
  if (
    /^(unknown encryption method|unsupported encryption algorithm|invalid key length)/.test(
      failure.message,
    )
  ) {
    return new EngineFailure(
      `${fileName} is encrypted in a way Palvix cannot read; remove its protection in another program to use it here.`,
      detail,
    );
  }
  return new EngineFailure(
    `${fileName} is damaged or is not a PDF; Palvix cannot read it.`,
    detail,
  );
}

/** Runs engine work on `fileName`'s pages; a failure comes out in words for people. */
export async function engineWorkOn<T>(fileName: string, work: Promise<T>): Promise<T> {
  try {
    return await work;
  } catch (failure) {
    throw readableEngineFailure(failure, fileName);
  }
}

// The fuzz harness of the PDF engine: mutated PDFs (from the protected and damaged files of
// testing/protectedPdfs) through the worker's parse → copy → write path, as Extract/Concat and
// Delete run it. A case passes when the engine answers in time, every failure is worded for
// people (it names the file; the engine's own text never shows), and every file written passes
// `qpdf --check`.

import { EngineClient, stuckAfterMs } from "../lib/engineClient";
import { PasswordRequired } from "../lib/engine/failure";
import { FakeHost, pdfFileOf } from "./fixtures";
import { qpdfCheck } from "./protectedPdfs";

export const FUZZ_NAME = "fuzzed.pdf";

/** A small, seeded random source: a replay makes the same inputs every time. */
export function randomSource(seed: number): (below: number) => number {
  let state = seed >>> 0 || 1;
  return (below) => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) % below;
  };
}

const TOKENS: Uint8Array[] = [
  "obj",
  "endobj",
  "<<",
  ">>",
  " R ",
  "stream\n",
  "endstream",
  "/Pages",
  "[",
  "]",
].map((token) => new TextEncoder().encode(token));

/** One to four mutations of `seed`: flipped bytes, cut ranges, repeated ranges, PDF tokens. */
export function mutate(seed: Uint8Array, random: (below: number) => number): Uint8Array {
  let bytes: Uint8Array = seed.slice();
  for (let n = 1 + random(4); n > 0; n--) {
    const at = random(bytes.length);
    switch (random(5)) {
      case 0:
        for (let i = 0; i < 1 + random(16); i++) {
          if (at + i < bytes.length) bytes[at + i] = random(256);
        }
        break;
      case 1: {
        const end = Math.min(bytes.length, at + 1 + random(256));
        bytes = concat(bytes.subarray(0, at), bytes.subarray(end));
        break;
      }
      case 2: {
        const end = Math.min(bytes.length, at + 1 + random(512));
        bytes = concat(bytes.subarray(0, end), bytes.subarray(at, end), bytes.subarray(end));
        break;
      }
      case 3:
        bytes = concat(bytes.subarray(0, at), TOKENS[random(TOKENS.length)], bytes.subarray(at));
        break;
      default:
        bytes = bytes.slice(0, Math.max(1, at));
    }
  }
  return bytes;
}

function concat(...parts: Uint8Array[]): Uint8Array {
  const all = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

// What qpdf says of page contents that cannot be read: a stream that does not decode, operators
// that do not parse, a content array entry that is no stream.
const CONTENT_DAMAGE =
  /errors while decoding content stream|error decoding stream data|ignoring non-stream in an array of streams/;

// qpdf's last word when it could not read a file at all.
const QPDF_GAVE_UP = /^qpdf: (?!operation succeeded|errors detected)/m;

/** What qpdf said wrong of a file, each line without the file's place, offsets or numbers. */
function problemsOf(check: string): string[] {
  return check
    .split("\n")
    .filter((line) => line.startsWith("ERROR") || line.startsWith("WARNING"))
    .map((line) => line.replace(/\S*check\.pdf/, "").replace(/\d+/g, "N"));
}

/**
 * Whether all qpdf found in the output came with the input: the same problems qpdf finds in the
 * input, or page contents that the mutation broke there (the engine copies content streams as
 * they are; it does not decode them).
 */
async function inheritedDamage(
  check: string,
  input: Uint8Array,
  password?: string,
): Promise<boolean> {
  const problems = problemsOf(check);
  // An output qpdf cannot read at all is the engine's fault, whatever the input.
  if (problems.length === 0 || QPDF_GAVE_UP.test(check)) return false;
  // qpdf may read past the same damage in the input with a warning only.
  const inputCheck = await qpdfCheck(input, password, { withWarnings: true });
  if (inputCheck === null) return false;
  // The engine read more of the file than qpdf could: there is nothing of qpdf's to compare.
  if (QPDF_GAVE_UP.test(inputCheck)) return true;
  const inInput = new Set(problemsOf(inputCheck));
  const contentDamaged = CONTENT_DAMAGE.test(inputCheck);
  return problems.every(
    (problem) => inInput.has(problem) || (contentDamaged && CONTENT_DAMAGE.test(problem)),
  );
}

/** What went wrong with one input, or null when the engine behaved. */
export async function fuzzOnce(bytes: Uint8Array, password?: string): Promise<string | null> {
  const failures: string[] = [];
  const worded = (failure: unknown) => {
    const message = failure instanceof Error ? failure.message : String(failure);
    if (!message.includes(FUZZ_NAME) && !(failure instanceof PasswordRequired)) {
      failures.push(`engine text escaped: ${message}`);
    }
  };
  const started = Date.now();
  for (const job of ["extract", "delete"] as const) {
    const engine = await EngineClient.start(new FakeHost());
    const chunks: Uint8Array[] = [];
    const sink = async (chunk: Uint8Array) => void chunks.push(chunk.slice());
    try {
      const opened = await engine.open({
        name: FUZZ_NAME,
        file: pdfFileOf(bytes, FUZZ_NAME),
        password,
      });
      if (opened.pageCount === 0) return failures.length ? failures.join("\n") : null;
      const output = await engine.output();
      const all = Array.from({ length: opened.pageCount }, (_, index) => index);
      if (job === "extract") {
        await output.copy(all.reverse(), sink, FUZZ_NAME);
        await output.finish(sink);
      } else {
        await output.rewriteWithout(opened.pageCount > 1 ? [0] : [], sink, FUZZ_NAME);
      }
    } catch (failure) {
      worded(failure);
      continue;
    } finally {
      engine.release();
    }
    const written = new Uint8Array(await new Blob(chunks as BlobPart[]).arrayBuffer());
    const check = await qpdfCheck(written, job === "delete" ? password : undefined);
    if (check !== null && !(await inheritedDamage(check, bytes, password))) {
      failures.push(`${job} wrote a file qpdf finds broken: ${check}`);
    }
  }
  if (Date.now() - started > 2 * stuckAfterMs(bytes.length)) {
    failures.push(`took ${Date.now() - started} ms, past the engine's time limit`);
  }
  return failures.length ? failures.join("\n") : null;
}

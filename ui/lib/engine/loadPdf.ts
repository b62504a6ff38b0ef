// The few pdf-lib calls that parse, and how the parser is made to read what people have:
// encrypted files (with their password), and files whose object or cross-reference streams
// cannot be decoded.

import {
  ParseSpeeds,
  PDFArray,
  PDFDict,
  PDFDocument,
  PDFHexString,
  PDFName,
  PDFNumber,
  PDFObjectStreamParser,
  PDFParser,
  PDFRawStream,
  PDFRef,
  PDFString,
  PDFXRefStreamParser,
} from "@cantoo/pdf-lib";
import { encryptionOf, type Encryption } from "./encryption";

/**
 * How pdf-lib shares its thread: on the page it yields to the event loop every few objects so
 * the screen stays live; in a worker nothing else waits, and each yield costs a clamped timer.
 * The output is the same either way.
 */
export type Pace = "page" | "worker";

// pdf-lib's parser copies every stream's bytes out of the file it parses; a view of them does
// as well and keeps one copy of a large scan in memory instead of two. The views live as long
// as the parsed document, whose bytes the callers keep unchanged until they drop it.
const byteStream = Object.getPrototypeOf(
  (PDFParser.forBytesWithOptions(new Uint8Array(0)) as unknown as { bytes: object }).bytes,
) as { slice(this: { bytes: Uint8Array }, start: number, end: number): Uint8Array };
byteStream.slice = function (start, end) {
  return this.bytes.subarray(start, end);
};

// Every name the parser meets goes through PDFName.of, which decodes "#xx" escapes before it
// looks the name up in its pool, for a name it has seen a thousand times as well. Names are
// pooled and never change, so the same text always gives the same name: remembered here.
const namesSeen = new Map<string, PDFName>();
const nameOf = PDFName.of;
(PDFName as { of: (name: string) => PDFName }).of = (name) => {
  let found = namesSeen.get(name);
  if (found === undefined) {
    found = nameOf(name);
    if (namesSeen.size < 100_000) namesSeen.set(name, found);
  }
  return found;
};

// References likewise: PDFRef.of builds a text key for every one it is asked for. Those of
// generation 0, nearly all, are remembered by number.
const refsByNumber: PDFRef[] = [];
const refOf = PDFRef.of;
(PDFRef as { of: (objectNumber: number, generationNumber?: number) => PDFRef }).of = (
  objectNumber,
  generationNumber = 0,
) => {
  if (generationNumber !== 0 || objectNumber > 10_000_000) {
    return refOf(objectNumber, generationNumber);
  }
  return (refsByNumber[objectNumber] ??= refOf(objectNumber, 0));
};

// An object stream that cannot be decoded costs the objects inside it, not the whole file: the
// pages that need them lose that content, the rest of the file reads as before.
const objectStreamParser = PDFObjectStreamParser.forStream;
(PDFObjectStreamParser as { forStream: unknown }).forStream = (
  stream: PDFRawStream,
  shouldWaitForTick?: () => boolean,
) => ({
  async parseIntoContext() {
    try {
      await objectStreamParser(stream, shouldWaitForTick).parseIntoContext();
    } catch {
      // what it held is missing
    }
  },
});

// The parser reads every object in the file from start to end and finds the catalog when the
// trailer does not name it; a cross-reference stream it cannot decode still says where the
// catalog, the encryption and the file's ID are.
const crossReferenceParser = PDFXRefStreamParser.forStream;
(PDFXRefStreamParser as { forStream: unknown }).forStream = (stream: PDFRawStream) => ({
  parseIntoContext() {
    try {
      return crossReferenceParser(stream).parseIntoContext();
    } catch {
      const { context } = stream.dict;
      const info = context.trailerInfo;
      const key = (name: string) => stream.dict.get(PDFName.of(name));
      context.trailerInfo = {
        Size: info.Size ?? stream.dict.lookupMaybe(PDFName.of("Size"), PDFNumber),
        Root: key("Root") ?? info.Root,
        Encrypt: key("Encrypt") ?? info.Encrypt,
        Info: key("Info") ?? info.Info,
        ID: key("ID") ?? info.ID,
      };
      return [];
    }
  },
});

/** What a password must decrypt: the engine's own reader of the standard security handler. */
interface Decryptor {
  dict: PDFDict;
  constructor: new (dict: PDFDict, fileId: Uint8Array, password?: string) => Decryptor;
  /** The key from a user password (revisions 2 to 4), or null when it is not the user's. */
  prepareKeyData(
    fileId: Uint8Array,
    password: Uint8Array,
    owner: Uint8Array,
    user: Uint8Array,
    flags: number,
    revision: number,
    keyLength: number,
    encryptMetadata: boolean,
  ): Uint8Array | null;
}

// pdf-lib makes its decryptor inside PDFDocument.load and hands it to the parser: taken here,
// by the bytes being parsed, so that what the file's encryption is can be read from it.
const decryptors = new WeakMap<Uint8Array, Decryptor>();
const forBytes = PDFParser.forBytesWithOptions;
(PDFParser as { forBytesWithOptions: unknown }).forBytesWithOptions = (
  bytes: Uint8Array,
  ...rest: unknown[]
) => {
  const decryptor = rest[4] as Decryptor | undefined;
  if (decryptor) decryptors.set(bytes, decryptor);
  return (forBytes as (bytes: Uint8Array, ...rest: unknown[]) => PDFParser)(bytes, ...rest);
};

/** The file needs a password that was not given (`wrong` false) or was wrong (`wrong` true). */
export class PasswordNeeded extends Error {
  constructor(readonly wrong: boolean) {
    super(wrong ? "Password incorrect" : "NEEDS PASSWORD");
    this.name = "PasswordNeeded";
  }
}

/** A parsed document and, when its file was encrypted, how. */
export interface LoadedPdf {
  document: PDFDocument;
  encryption?: Encryption;
}

/**
 * Parses a PDF. An encrypted one is decrypted with `password`, the empty one when none is
 * given (files that only restrict what may be done with them open so, without asking).
 */
export async function loadPdf(
  bytes: Uint8Array,
  pace: Pace = "page",
  password = "",
): Promise<LoadedPdf> {
  let document: PDFDocument;
  try {
    document = await PDFDocument.load(bytes, {
      password,
      updateMetadata: false,
      ...(pace === "worker" && { parseSpeed: ParseSpeeds.Fastest }),
    });
  } catch (failure) {
    const text = failure instanceof Error ? failure.message : "";
    if (text === "NEEDS PASSWORD") throw new PasswordNeeded(false);
    if (text === "Password incorrect") throw new PasswordNeeded(password !== "");
    throw failure;
  }
  const decryptor = decryptors.get(bytes);
  decryptors.delete(bytes);
  if (!decryptor) return { document };
  const fileId = document.context.lookup(document.context.trailerInfo.ID);
  const first = fileId instanceof PDFArray ? fileId.lookup(0) : undefined;
  const idBytes =
    first instanceof PDFHexString || first instanceof PDFString
      ? first.asBytes()
      : new Uint8Array();
  return {
    document,
    encryption: encryptionOf(decryptor.dict, password, () =>
      opensAsUser(decryptor, idBytes, password),
    ),
  };
}

/**
 * Whether `password` is the file's user password rather than its owner password. Revisions 2 to
 * 4: the engine's own check of the user entry; revision 5 and 6: the whole check run with the
 * owner entries blanked, so only the user entry can match.
 */
function opensAsUser(decryptor: Decryptor, fileId: Uint8Array, password: string): boolean {
  const { dict } = decryptor;
  const bytesOf = (key: string) => {
    const entry = dict.lookup(PDFName.of(key));
    return entry instanceof PDFString || entry instanceof PDFHexString
      ? entry.asBytes()
      : new Uint8Array();
  };
  const numberOf = (key: string) => dict.lookupMaybe(PDFName.of(key), PDFNumber)?.asNumber();
  const revision = numberOf("R") ?? 0;
  try {
    if (revision < 5) {
      const v = numberOf("V");
      const encryptMetadata =
        v === 4 && dict.get(PDFName.of("EncryptMetadata"))?.toString() !== "false";
      const key = decryptor.prepareKeyData(
        fileId,
        Uint8Array.from(password, (c) => c.charCodeAt(0) & 0xff),
        bytesOf("O").subarray(0, 32),
        bytesOf("U").subarray(0, 32),
        numberOf("P") ?? 0,
        revision,
        numberOf("Length") ?? 40,
        encryptMetadata,
      );
      return key !== null && key !== undefined;
    }
    const blanked = dict.clone();
    for (const key of ["O", "OE"]) {
      blanked.set(PDFName.of(key), PDFHexString.of("00".repeat(bytesOf(key).length)));
    }
    new decryptor.constructor(blanked, fileId, password);
    return true;
  } catch {
    return false;
  }
}

// How an encrypted file was protected, read from its encryption dictionary, and the same
// protection put on a rewrite of it: the same user password and permissions, the same cipher
// (AES-256 of the older revision 5 is written as revision 6). The owner password is not known
// when the file was opened with the user password: the rewrite gets a new, random one.

import {
  PDFDict,
  PDFName,
  PDFNumber,
  type EncryptionAlgorithm,
  type PDFDocument,
} from "@cantoo/pdf-lib";

export interface Permissions {
  printing: boolean | "lowResolution" | "highResolution";
  modifying: boolean;
  copying: boolean;
  annotating: boolean;
  fillingForms: boolean;
  contentAccessibility: boolean;
  documentAssembly: boolean;
}

export interface Encryption {
  /** The cipher the engine can write it with, or undefined when it cannot. */
  algorithm?: EncryptionAlgorithm;
  permissions: Permissions;
  /** The user password, or undefined when the file was opened with its owner password. */
  userPassword?: string;
}

const bit = (flags: number, position: number) => (flags & (1 << (position - 1))) !== 0;

function numberIn(dict: PDFDict, key: string): number | undefined {
  const value = dict.lookup(PDFName.of(key));
  return value instanceof PDFNumber ? value.asNumber() : undefined;
}

/** The crypt filter method of the default filter for streams: /V2 (RC4) or /AESV2, /AESV3. */
function streamMethod(dict: PDFDict): string | undefined {
  const filters = dict.lookup(PDFName.of("CF"));
  const name = dict.lookup(PDFName.of("StmF"));
  if (!(filters instanceof PDFDict) || !(name instanceof PDFName)) return undefined;
  const filter = filters.lookup(name);
  if (!(filter instanceof PDFDict)) return undefined;
  const method = filter.lookup(PDFName.of("CFM"));
  return method instanceof PDFName ? method.decodeText() : undefined;
}

function algorithmOf(dict: PDFDict): EncryptionAlgorithm | undefined {
  const v = numberIn(dict, "V");
  const r = numberIn(dict, "R");
  const length = numberIn(dict, "Length") ?? 40;
  if (v === 1 && r === 2) return "RC4-40";
  if (v === 2 && r === 3 && length === 128) return "RC4-128";
  if (v === 4 && r === 4 && streamMethod(dict) === "AESV2") return "AES-128";
  if (v === 5 && (r === 5 || r === 6)) return "AES-256";
  return undefined;
}

/**
 * The protection of a file, from its encryption dictionary, the password that opened it and
 * whether that was the user password (asked only when it matters).
 */
export function encryptionOf(
  dict: PDFDict,
  password: string,
  isUserPassword: () => boolean,
): Encryption {
  const flags = numberIn(dict, "P") ?? 0;
  const r = numberIn(dict, "R") ?? 2;
  const printing =
    bit(flags, 3) && (r < 3 ? true : bit(flags, 12) ? "highResolution" : "lowResolution");
  const algorithm = algorithmOf(dict);
  return {
    algorithm,
    permissions: {
      printing,
      modifying: bit(flags, 4),
      copying: bit(flags, 5),
      annotating: bit(flags, 6),
      // Revision 2 has no such bits: what they allow there comes with the others.
      fillingForms: r < 3 ? bit(flags, 6) : bit(flags, 9),
      contentAccessibility: r < 3 ? bit(flags, 5) : bit(flags, 10),
      documentAssembly: r < 3 ? bit(flags, 4) : bit(flags, 11),
    },
    userPassword: algorithm && isUserPassword() ? password : undefined,
  };
}

/** Whether a rewrite can carry `encryption` over; a file is never rewritten without it. */
export function canKeep(encryption: Encryption): boolean {
  return encryption.algorithm !== undefined && encryption.userPassword !== undefined;
}

/** Encrypts `document` as its file was when it is written next. */
export function keepEncryption(document: PDFDocument, encryption: Encryption): void {
  if (!canKeep(encryption)) throw new Error("The file's encryption cannot be written.");
  const random = crypto.getRandomValues(new Uint8Array(24));
  document.encrypt({
    algorithm: encryption.algorithm,
    allowWeakCryptography: true,
    userPassword: encryption.userPassword,
    ownerPassword: btoa(String.fromCharCode(...random)),
    permissions: encryption.permissions,
  });
}

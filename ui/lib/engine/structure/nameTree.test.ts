import { PDFDocument, PDFName, PDFNumber, type PDFContext, type PDFObject } from "@cantoo/pdf-lib";
import { describe, expect, it } from "vitest";
import { arrayOf, dictOf } from "./lookups";
import { keyOf, readNameTree, writeNameTree } from "./nameTree";

/** Every node's /Limits and key order, as readers that search by /Limits rely on them. */
function checkNode(context: PDFContext, ref: PDFObject, isRoot: boolean): string[] {
  const node = dictOf(context, ref)!;
  const names = arrayOf(context, node.get(PDFName.of("Names")));
  const kids = arrayOf(context, node.get(PDFName.of("Kids")));
  const keys: string[] = [];
  for (let i = 0; names && i < names.size(); i += 2) keys.push(keyOf(names.get(i))!);
  for (let i = 0; kids && i < kids.size(); i++)
    keys.push(...checkNode(context, kids.get(i), false));
  const limits = arrayOf(context, node.get(PDFName.of("Limits")));
  if (isRoot) expect(limits).toBeUndefined();
  else expect([keyOf(limits!.get(0)), keyOf(limits!.get(1))]).toEqual([keys[0], keys.at(-1)]);
  return keys;
}

describe("writeNameTree", () => {
  it.each([3, 64, 65, 5000])("writes %i keys that readers find in byte order", async (count) => {
    const { context } = await PDFDocument.create();
    // Keys with bytes above 0x7f, and keys that are prefixes of others.
    const keys = Array.from({ length: count }, (_, i) => (i % 3 === 0 ? "\u00e9" : "") + `k${i}`);
    const shuffled = keys.map((key, i) => [key, PDFNumber.of(i)] as [string, PDFObject]).reverse();
    const root = writeNameTree(context, shuffled);

    const bytewise = [...keys].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    expect(checkNode(context, root, true)).toEqual(bytewise);
    const read = readNameTree(context, root);
    expect(read.map(([key]) => key)).toEqual(bytewise);
    expect(
      read.every(([key, value]) => (value as PDFNumber).asNumber() === keys.indexOf(key)),
    ).toBe(true);
  });
});

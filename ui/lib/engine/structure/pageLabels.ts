// Page labels (the catalog's /PageLabels number tree): what each page is called, such as "iv"
// or "A-3". Labels are read per page and written again as few ranges as give the same labels.

import { PDFName, type PDFContext, type PDFDict, type PDFObject } from "@cantoo/pdf-lib";
import { arrayOf, dictOf, numberOf } from "./lookups";
import { keyOf } from "./nameTree";

/** One page's label: numbering style (/D, /R, /r, /A, /a or none), prefix, and its number. */
export interface PageLabel {
  style?: PDFName;
  prefix?: PDFObject;
  /** The prefix's bytes, to compare labels. */
  prefixKey: string;
  value: number;
}

interface Range {
  start: number;
  style?: PDFName;
  prefix?: PDFObject;
  prefixKey: string;
  first: number;
}

const MAX_DEPTH = 32;
const DECIMAL = PDFName.of("D");

export class PageLabels {
  private constructor(private readonly ranges: Range[]) {}

  /** The document's labels, or undefined when it has none. */
  static of(context: PDFContext, catalog: PDFDict): PageLabels | undefined {
    const ranges: Range[] = [];
    const seen = new Set<PDFObject>();
    const visit = (value: PDFObject | undefined, depth: number) => {
      const node = dictOf(context, value);
      if (!node || seen.has(node) || depth > MAX_DEPTH) return;
      seen.add(node);
      const nums = arrayOf(context, node.get(PDFName.of("Nums")));
      for (let i = 0; nums && i + 1 < nums.size(); i += 2) {
        const start = numberOf(context, nums.get(i));
        const label = dictOf(context, nums.get(i + 1));
        if (start === undefined || !label || start < 0) continue;
        const style = context.lookup(label.get(PDFName.of("S")));
        const prefix = label.get(PDFName.of("P"));
        const prefixKey = keyOf(context.lookup(prefix)) ?? "";
        ranges.push({
          start: Math.floor(start),
          style: style instanceof PDFName ? style : undefined,
          prefix: prefixKey === "" ? undefined : context.lookup(prefix),
          prefixKey,
          first: Math.max(1, Math.floor(numberOf(context, label.get(PDFName.of("St"))) ?? 1)),
        });
      }
      const kids = arrayOf(context, node.get(PDFName.of("Kids")));
      for (let i = 0; kids && i < kids.size(); i++) visit(kids.get(i), depth + 1);
    };
    visit(catalog.get(PDFName.of("PageLabels")), 0);
    if (ranges.length === 0) return undefined;
    ranges.sort((a, b) => a.start - b.start);
    return new PageLabels(ranges);
  }

  /** The label of page `index` (0-based); a page before every range is called by its number. */
  labelOf(index: number): PageLabel {
    let low = 0;
    let high = this.ranges.length - 1;
    let found: Range | undefined;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (this.ranges[middle].start <= index) {
        found = this.ranges[middle];
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    if (!found) return plainLabel(index);
    const { style, prefix, prefixKey, first, start } = found;
    return { style, prefix, prefixKey, value: first + index - start };
  }
}

/** The label a viewer shows for page `index` of a document without labels. */
export function plainLabel(index: number): PageLabel {
  return { style: DECIMAL, prefixKey: "", value: index + 1 };
}

/** Labels of an output document, given page after page, kept as the ranges that give them. */
export class PageLabelRanges {
  private readonly ranges: Range[] = [];
  private last: PageLabel | undefined;
  private count = 0;

  add(label: PageLabel): void {
    const last = this.last;
    const continues =
      last !== undefined &&
      last.style === label.style &&
      last.prefixKey === label.prefixKey &&
      (label.style === undefined || label.value === last.value + 1);
    if (!continues) {
      this.ranges.push({ ...label, start: this.count, first: label.value });
    }
    this.last = label;
    this.count++;
  }

  /** The /PageLabels number tree. */
  write(context: PDFContext): PDFDict {
    const nums = context.obj([]);
    for (const range of this.ranges) {
      const label = context.obj({});
      if (range.style) label.set(PDFName.of("S"), range.style);
      if (range.prefix) label.set(PDFName.of("P"), range.prefix);
      if (range.style && range.first !== 1) label.set(PDFName.of("St"), context.obj(range.first));
      nums.push(context.obj(range.start));
      nums.push(label);
    }
    return context.obj({ Nums: nums });
  }
}

// Reading values out of documents from any producer: a value of the wrong type, or a reference to
// an object that is not there, reads as absent instead of throwing.

import { PDFArray, PDFDict, PDFNumber, type PDFContext, type PDFObject } from "@cantoo/pdf-lib";

export function dictOf(context: PDFContext, value: PDFObject | undefined): PDFDict | undefined {
  const found = value === undefined ? undefined : context.lookup(value);
  return found instanceof PDFDict ? found : undefined;
}

export function arrayOf(context: PDFContext, value: PDFObject | undefined): PDFArray | undefined {
  const found = value === undefined ? undefined : context.lookup(value);
  return found instanceof PDFArray ? found : undefined;
}

export function numberOf(context: PDFContext, value: PDFObject | undefined): number | undefined {
  const found = value === undefined ? undefined : context.lookup(value);
  return found instanceof PDFNumber ? found.asNumber() : undefined;
}

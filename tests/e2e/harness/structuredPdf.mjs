// The unit tests' structured PDFs and qpdf read-back (ui/testing/structuredPdfs.ts).
import { importUiTesting } from "./uiTesting.mjs";

/** See structuredPdfs.ts. */
export const { makeStructuredPdf, makeFilledForm, rewrittenBy, readBack, readForm, contentTags } =
  await importUiTesting("structuredPdfs.ts");

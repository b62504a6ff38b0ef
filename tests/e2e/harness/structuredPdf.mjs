// The unit tests' structured PDFs and qpdf read-back (ui/testing/structuredPdfs.ts),
// shared with the real-window tests: the TypeScript is transpiled here on load, with the UI's own
// compiler, and its pdf-lib import pointed at this folder's copy.
import fs from "node:fs/promises";
import ts from "../../../ui/node_modules/typescript/lib/typescript.js";

const source = new URL("../../../ui/testing/structuredPdfs.ts", import.meta.url);
const { outputText } = ts.transpileModule(await fs.readFile(source, "utf8"), {
  compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
});
const module = await import(
  `data:text/javascript,${encodeURIComponent(
    outputText.replaceAll('from "pdf-lib"', `from "${import.meta.resolve("pdf-lib")}"`),
  )}`
);

/** See structuredPdfs.ts. */
export const { makeStructuredPdf, rewrittenBy, readBack, contentTags } = module;

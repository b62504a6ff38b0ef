// The UI's test helpers in ui/testing/ (TypeScript that imports pdf-lib only), shared with the
// real-window tests and the benchmarks: transpiled here on load with the UI's own compiler, and
// their pdf-lib import pointed at this folder's copy.
import fs from "node:fs/promises";
import ts from "../../../ui/node_modules/typescript/lib/typescript.js";

/** The module ui/testing/<file>, e.g. "pdfs.ts". */
export async function importUiTesting(file) {
  const source = new URL(`../../../ui/testing/${file}`, import.meta.url);
  const { outputText } = ts.transpileModule(await fs.readFile(source, "utf8"), {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  });
  return import(
    `data:text/javascript,${encodeURIComponent(
      outputText.replaceAll('from "@cantoo/pdf-lib"', `from "${import.meta.resolve("pdf-lib")}"`),
    )}`
  );
}

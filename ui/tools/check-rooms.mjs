// Fails when an import crosses a room the wrong way: the worker side (lib/engine/) uses pdf-lib
// and itself only, the pure state (lib/state/) itself and the types of the host port only, and
// nothing the app ships imports the test fixtures. Tests may import anything.
import fs from "node:fs";
import path from "node:path";
import ts from "typescript";

const ui = path.resolve(import.meta.dirname, "..");

const rooms = [
  {
    room: "lib/engine/",
    allows: (target) => target === "@cantoo/pdf-lib" || target.startsWith("lib/engine/"),
    says: "uses pdf-lib and lib/engine/ only",
  },
  {
    room: "lib/state/",
    allows: (target, typeOnly) =>
      target.startsWith("lib/state/") || (typeOnly && target === "lib/host/pdfHost"),
    says: "uses lib/state/ and the types of lib/host/pdfHost only",
  },
  {
    room: "",
    allows: (target) => !target.startsWith("testing/"),
    says: "never uses the test fixtures",
  },
];

function sources(folder) {
  return fs.readdirSync(path.join(ui, folder), { withFileTypes: true }).flatMap((entry) => {
    const name = path.posix.join(folder, entry.name);
    if (entry.isDirectory()) return sources(name);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [name] : [];
  });
}

/** Every module a file names (static, re-exported or dynamic), and whether only types come of it. */
function importsOf(file) {
  const text = fs.readFileSync(path.join(ui, file), "utf8");
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
  const found = [];
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      found.push({ specifier: node.moduleSpecifier.text, typeOnly: typeOnly(node), node });
    } else if (
      ts.isCallExpression(node) &&
      node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      ts.isStringLiteral(node.arguments[0])
    ) {
      found.push({ specifier: node.arguments[0].text, typeOnly: false, node });
    } else if (
      ts.isNewExpression(node) &&
      node.expression.getText() === "URL" &&
      node.arguments?.[0] &&
      ts.isStringLiteral(node.arguments[0]) &&
      node.arguments[0].text.startsWith(".")
    ) {
      found.push({ specifier: node.arguments[0].text, typeOnly: false, node });
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found.map(({ specifier, typeOnly, node }) => ({
    target: resolve(file, specifier),
    typeOnly,
    line: source.getLineAndCharacterOfPosition(node.getStart()).line + 1,
    specifier,
  }));
}

function typeOnly(node) {
  if (ts.isExportDeclaration(node)) return node.isTypeOnly;
  const clause = node.importClause;
  if (!clause) return false;
  if (clause.isTypeOnly) return true;
  const bindings = clause.namedBindings;
  return (
    !clause.name &&
    bindings !== undefined &&
    ts.isNamedImports(bindings) &&
    bindings.elements.length > 0 &&
    bindings.elements.every((element) => element.isTypeOnly)
  );
}

/** A module as a path inside ui/ without its ending, or a package's name. */
function resolve(file, specifier) {
  if (specifier.startsWith("@/")) return specifier.slice(2).replace(/\.tsx?$/, "");
  if (!specifier.startsWith(".")) return specifier;
  return path.posix.join(path.posix.dirname(file), specifier).replace(/\.tsx?$/, "");
}

const faults = [];
for (const folder of ["app", "components", "lib"]) {
  for (const file of sources(folder)) {
    for (const found of importsOf(file)) {
      for (const rule of rooms) {
        if (file.startsWith(rule.room) && !rule.allows(found.target, found.typeOnly)) {
          faults.push(
            `ui/${file}:${found.line}: imports "${found.specifier}"; ${rule.room || "the app"} ${rule.says}`,
          );
        }
      }
    }
  }
}
for (const fault of faults) console.error(fault);
process.exit(faults.length === 0 ? 0 : 1);

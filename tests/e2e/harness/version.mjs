// The app's version as the build takes it (VERSION), and one newer release for update tests, so
// that editing VERSION (a release's first step) keeps the tests green.
import fs from "node:fs";
import { fileURLToPath } from "node:url";

const versionFile = fileURLToPath(new URL("../../../VERSION", import.meta.url));

export const appVersion = fs.readFileSync(versionFile, "utf8").trim();

// The next minor release: 0.1.0 -> 0.2.0, 1.4.2-beta.1 -> 1.5.0.
export const newerVersion = (() => {
  const [major, minor] = appVersion.split(/[.+-]/).map(Number);
  return `${major}.${minor + 1}.0`;
})();

// Takes the software-centre screenshots of the real window (the test build under Xvfb, as
// scripts/take-screenshots runs it) into packaging/linux/screenshots/.
import { execFile } from "node:child_process";
import fs from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";
import { launchApp, By } from "../harness/app.mjs";
import { makePdf, tempDir, waitInPage } from "../harness/ui.mjs";
import { findWindow } from "../harness/x11.mjs";

const run = promisify(execFile);
const out = fileURLToPath(new URL("../../../packaging/linux/screenshots/", import.meta.url));

async function shoot(name) {
  // The preview's PDF view paints after the frame has loaded.
  await new Promise((r) => setTimeout(r, 12000));
  const id = await findWindow("Palvix");
  const file = path.join(out, name);
  await run("import", ["-window", id, "png:" + file]);
  // Few colours keep the file small; the window has few of its own.
  await run("convert", [
    file,
    "-strip",
    "-colors",
    "64",
    "-define",
    "png:compression-level=9",
    file,
  ]);
}

const dir = await tempDir("palvix-shots-");
const files = [
  ["Quarterly report.pdf", 6, "Quarterly report"],
  ["Contract signed.pdf", 3, "Contract"],
  ["Scan 0412.pdf", 2, "Scan"],
];
for (const [name, pages, tag] of files) {
  await fs.writeFile(path.join(dir, name), await makePdf(pages, tag));
}
await fs.mkdir(out, { recursive: true });
const app = await launchApp({ args: files.map(([name]) => path.join(dir, name)) });
try {
  const driver = app.driver;
  await waitInPage(app, `return !!document.querySelector("iframe.pdf-preview")`, 60000);
  const pages = await driver.findElement(By.css('[aria-label="Pages from Quarterly report.pdf"]'));
  await pages.clear();
  await pages.sendKeys("1-2, 5");
  await driver.findElement(By.css('[aria-label="Include Scan 0412.pdf"]')).click();
  await driver.actions().move({ x: 10, y: 10 }).perform();
  await shoot("list.png");
  await driver.findElement(By.xpath('//div[@class="action-bar"]/button[text()="Delete"]')).click();
  await waitInPage(app, `return !!document.querySelector(".confirm-modal")`);
  await shoot("delete-dialog.png");
} finally {
  await app.quit();
  await fs.rm(dir, { recursive: true, force: true });
}

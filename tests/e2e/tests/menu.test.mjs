// The Edit menu acts on the focused web view: Select All, Cut and Paste chosen from the menu bar.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launchApp, By } from "../harness/app.mjs";
import { findWindow, pressKeys } from "../harness/x11.mjs";

// F10 opens the first submenu; Right moves to Edit; Down walks its items (separators skipped).
const editItem = { undo: 1, redo: 2, cut: 3, copy: 4, paste: 5, selectAll: 6 };
async function chooseEdit(id, item) {
  await pressKeys(id, "F10", "Right", "Right", ...Array(editItem[item]).fill("Down"), "Return");
  await new Promise((r) => setTimeout(r, 300));
}

test("Edit menu items act on the text field that has focus", async () => {
  const app = await launchApp();
  try {
    await app.driver.executeScript(`
      const field = document.createElement("input");
      field.id = "menu-target";
      document.body.prepend(field);`);
    const field = await app.driver.findElement(By.id("menu-target"));
    await field.sendKeys("hello");
    const id = await findWindow("Palvix");
    const state = () =>
      app.driver.executeScript(`const f = document.getElementById("menu-target");
        return [f.value, f.selectionStart, f.selectionEnd];`);

    await chooseEdit(id, "selectAll");
    assert.deepEqual(await state(), ["hello", 0, 5]);
    await chooseEdit(id, "cut");
    assert.deepEqual(await state(), ["", 0, 0]);
    await chooseEdit(id, "paste");
    assert.deepEqual(await state(), ["hello", 5, 5]);
  } finally {
    await app.quit();
  }
});

import { expect, it } from "vitest";
import { PreviewUrl } from "./previewUrl";

it("keeps at most one object URL alive", () => {
  const alive = new Set<string>();
  let made = 0;
  const preview = new PreviewUrl({
    createObjectURL: () => {
      const url = `blob:${++made}`;
      alive.add(url);
      return url;
    },
    revokeObjectURL: (url) => alive.delete(url),
  });
  const file = new Blob(["%PDF"]);
  expect(preview.show(file)).toBe("blob:1");
  expect(preview.show(file)).toBe("blob:2");
  expect([...alive]).toEqual(["blob:2"]);
  expect(preview.show(undefined)).toBe("");
  expect(alive.size).toBe(0);
  preview.show(file);
  preview.release();
  expect(alive.size).toBe(0);
});
